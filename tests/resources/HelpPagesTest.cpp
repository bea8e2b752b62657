// The shipped help: a page for each topic the windows open, each readable as a page of its own,
// its links leading to shipped pages; each is drawn into a screenshot for a person to look at.

#include "package/Help.h"
#include "tests/support/FormTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

namespace kvr::test {
namespace {

// The topics checked by every test here. The first test also requires each to have a page name of
// its own.
const HelpTopic kTopics[] = {HelpTopic::General, HelpTopic::ShortcutKeys, HelpTopic::Companion,
                             HelpTopic::QueriesManagement};

// KVR_PROGRAM_DIR is the build's program folder, given by the build as a macro.
QString shipped(const QString& name) { return QStringLiteral(KVR_PROGRAM_DIR) + u'/' + name; }

QString readPage(const QString& name)
{
    QFile f(shipped(name));
    // A page that cannot be opened reads as an empty string, which the ASSERT below reports with
    // the page's name.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class HelpPages : public FormTest {};

TEST_F(HelpPages, EachTopicHasItsOwnPageWithATitleAndText)
{
    QSet<QString> pages;
    for (const HelpTopic topic : kTopics) {
        const QString name = helpPage(topic);
        pages.insert(name);
        const QString html = readPage(name);
        ASSERT_FALSE(html.isEmpty()) << name.toStdString();
        QTextDocument document;
        document.setHtml(html);
        EXPECT_FALSE(document.metaInformation(QTextDocument::DocumentTitle).isEmpty()) << name.toStdString();
        // More than 300 characters of plain text, so a page holding only a title or a stub fails.
        EXPECT_GT(document.toPlainText().size(), 300) << name.toStdString();
    }
    // As many distinct names as topics means no two topics share a page.
    EXPECT_EQ(pages.size(), std::size(kTopics));
    // The key list is the launcher's "?": every key of its window is there.
    const QString keys = readPage(helpPage(HelpTopic::ShortcutKeys));
    // Each key must appear as a whole table cell "<td>key</td>", so a key only mentioned in prose
    // does not count.
    for (const char* key : {"Esc", "F5", "F6", "F7", "F8", "F9", "F12", "Alt+F9", "Alt+F10", "Alt+F11", "Ctrl+R",
                            "Ctrl+S", "Ctrl+J", "Ctrl+P", "Ctrl+A", "Ctrl+L"})
        EXPECT_TRUE(keys.contains(QStringLiteral("<td>%1</td>").arg(QLatin1String(key)))) << key;
}

TEST_F(HelpPages, LinksLeadToShippedPages)
{
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (const HelpTopic topic : kTopics) {
        const QString html = readPage(helpPage(topic));
        for (const QRegularExpressionMatch& m : href.globalMatch(html)) {
            const QUrl link(m.captured(1));
            // Links must be relative. path() drops any "#fragment", so "page.html#part" is checked
            // as the shipped file page.html.
            ASSERT_TRUE(link.isRelative()) << m.captured(1).toStdString();
            EXPECT_TRUE(QFile::exists(shipped(link.path()))) << helpPage(topic).toStdString() << " -> "
                                                             << m.captured(1).toStdString();
        }
    }
}

TEST_F(HelpPages, EachPageIsDrawnForAPersonToLookAt)
{
    for (const HelpTopic topic : kTopics) {
        QTextBrowser browser;
        browser.resize(720, 900);
        browser.setSource(QUrl::fromLocalFile(shipped(helpPage(topic))));
        browser.show();
        // The picture is named after the page up to its first dot, so a page x.html is saved as
        // help-x.png.
        const QString name = QStringLiteral("help-") + helpPage(topic).section(u'.', 0, 0) + QStringLiteral(".png");
        // Loading the saved file back as a QPixmap checks that it is a readable image.
        EXPECT_FALSE(QPixmap(saveScreenshot(browser, name)).isNull()) << name.toStdString();
    }
}

} // namespace
} // namespace kvr::test
