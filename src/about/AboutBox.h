#pragma once
// The about box: the product's name, version and code, where the program is installed,
// where its data lives and which database it uses, and the maker's web site and mailboxes.

#include "BaseWindow.h"

#include <QLabel>

// The product's identity as the start-up sets it.
struct TProductFacts
{
    QString Name;
    QString Edition;
    QString Build;
    QString Code;
};

// A value of the about box that opens something when clicked: underlined, with a hand cursor.
class TLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget *parent = nullptr);
    // Shows a path so that it may wrap after any "/"; the tool tip holds it whole.
    void SetPath(const QString &path);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TaboutFrm : public TaFrm
{
    Q_OBJECT
public:
    explicit TaboutFrm(const TProductFacts &facts, QWidget *owner = nullptr);

private:
    QWidget *Image1;
    QLabel *LblProductName1;
    QLabel *LblVersion1;
    QLabel *LblProductCode1;
    TLinkLabel *lblExePath1;
    QLabel *lblDatabase1;
    TLinkLabel *lblDataDir1;
    TLinkLabel *Label7;  // the web site
    TLinkLabel *Label10; // the support mailbox
    TLinkLabel *Label12; // the sales mailbox
    QPushButton *btnOk1;
    QPushButton *btnUserInfo1;

    void MakeControls(const TProductFacts &facts);
    void Connect();
};

// Shows the about box modally and releases it.
void ShowAbout(const TProductFacts &facts);
