/*
 * Shows help pages, which are HTML files named after their topic in the shared help folder, in one
 * tool window per top-level window. ShowTopic checks that the page exists, reuses the help window
 * already under the owner's window or makes a new one, and loads the page. FollowLink catches
 * every link, loading help pages in place and passing any other link to the desktop. The browser's
 * history drives the back and forward buttons, and each change of source updates the title.
 */
#include "HelpWindow.h"

#include "Paths.h"
#include "Prompter.h"
#include "WindowSizes.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

THelpWindow::THelpWindow(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // The window is deleted when it closes, so Of finds nothing afterwards and the next ShowTopic
    // makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);

    m_back = new QToolButton(this);
    m_back->setText(QStringLiteral("后退"));
    m_forward = new QToolButton(this);
    m_forward->setText(QStringLiteral("前进"));
    auto *contents = new QToolButton(this);
    contents->setText(QStringLiteral("目录"));
    // Not every window manager gives a window of a dialog a close box; the window has its own,
    // and Escape closes it as it closes a dialog.
    auto *closer = new QToolButton(this);
    closer->setObjectName(QStringLiteral("btnClose1"));
    closer->setText(QStringLiteral("关闭"));
    connect(closer, &QToolButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    m_browser = new QTextBrowser(this);
    // Links are followed here: pages of the help stay in this window, anything else goes
    // to the desktop's handler.
    m_browser->setOpenLinks(false);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(contents);
    bar->addStretch();
    bar->addWidget(closer);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_browser);

    // Both buttons start disabled until the browser reports history; the connections below keep
    // them in step with it.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(contents, &QToolButton::clicked, this,
            [this] { Load(QUrl::fromLocalFile(PageFile(IndexTopic()))); });
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { FollowLink(url); });
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { UpdateTitle(); });
    WindowSizes::Keep(this);
}

QString THelpWindow::PageFile(const QString &topic)
{
    return Paths::ShareDir() + QStringLiteral("/help/") + topic + QStringLiteral(".htm");
}

THelpWindow *THelpWindow::Of(QWidget *owner)
{
    // A help window's parent is the owner's top-level window, so the search looks there and only
    // among its direct children; a null owner has no help window.
    QWidget *window = owner ? owner->window() : nullptr;
    if (!window)
        return nullptr;
    return window->findChild<THelpWindow *>(QString(), Qt::FindDirectChildrenOnly);
}

THelpWindow *THelpWindow::ShowTopic(QWidget *owner, const QString &topic)
{
    // An empty topic opens the index; when the page is missing, its topic name and path are
    // reported and no window opens.
    const QString name = topic.isEmpty() ? IndexTopic() : topic;
    const QString file = PageFile(name);
    if (!QFileInfo(file).isFile()) {
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("帮助"),
                              QStringLiteral("没有找到帮助主题“%1”的页面:\n%2").arg(name, file),
                              {QStringLiteral("确定")});
        return nullptr;
    }
    THelpWindow *help = Of(owner);
    // The new window is parented to the owner's top-level window, which is where Of looks the next
    // time.
    if (!help)
        help = new THelpWindow(owner ? owner->window() : nullptr);
    help->m_topic = name;
    help->Load(QUrl::fromLocalFile(file));
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

void THelpWindow::Load(const QUrl &url)
{
    m_browser->setSource(url, QTextDocument::HtmlResource);
}

void THelpWindow::FollowLink(const QUrl &link)
{
    // Relative links resolve against the page being shown, so "a.htm" from .../help/x.htm loads
    // .../help/a.htm and makes "a" the topic.
    const QUrl url = m_browser->source().resolved(link);
    if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".htm"))) {
        m_topic = QFileInfo(url.toLocalFile()).completeBaseName();
        Load(url);
    } else {
        Prompter().OpenUrl(url);
    }
}

void THelpWindow::UpdateTitle()
{
    const QString title = m_browser->documentTitle();
    // A page with no title gives just "帮助"; a page titled "Login" gives "Login - 帮助".
    setWindowTitle(title.isEmpty() ? QStringLiteral("帮助") : title + QStringLiteral(" - 帮助"));
}
