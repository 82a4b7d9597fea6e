#pragma once
// The document indexer as the program runs it: DocIndexRunner starts the indexer's thread on
// the register the program is connected to, pauses, resumes and stops it, and says how far it
// is (the main window's status bar shows it); TDocIndexFrm ("文档内容索引" of "工具") is the
// small window with its progress, its commands and the documents it could not read.

#include "DocIndexThread.h"
#include "ToolWindow.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class DocIndexRunner : public QObject
{
    Q_OBJECT
public:
    explicit DocIndexRunner(QObject *parent = nullptr);
    ~DocIndexRunner() override;

    // Starts a run on the program's connection unless one runs; with `rebuild` every document
    // is read again.
    void Start(bool rebuild = false);
    void Pause();
    void Resume();
    // Stops a run and waits for its thread.
    void Stop();
    bool Running() const;
    bool Paused() const;

    // The last run's summary and problems.
    const DocIndexSummary &LastSummary() const { return m_summary; }
    // Why the last run could not run at all (no connection, no reader program); "" otherwise.
    const QString &LastError() const { return m_error; }
    int Done() const { return m_done; }
    int Total() const { return m_total; }
    // How far the run is, in a few words for the status bar ("" when none runs).
    QString StatusText() const;

signals:
    void Changed();
    void Finished();

private:
    QPointer<DocIndexThread> m_thread;
    DocIndexSummary m_summary;
    QString m_error;
    int m_done = 0;
    int m_total = 0;
};

class TDocIndexFrm : public TWinFrm
{
    Q_OBJECT
public:
    TDocIndexFrm(DocIndexRunner &runner, QWidget *owner = nullptr);

private:
    void Refresh();

    DocIndexRunner &m_runner;
    QLabel *lblState1;
    QProgressBar *prgIndex1;
    QPushButton *btnStart1;
    QPushButton *btnPause1;
    QPushButton *btnStop1;
    QPushButton *btnRebuild1;
    QListWidget *lstProblems1;
};
