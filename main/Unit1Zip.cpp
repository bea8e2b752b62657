// The main window draws the running job: its names, the zip's progress, the copy, the error and
// in-use lists, and asks the job's questions.
#include "main/Unit1.h"

#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "package/controls/LoadIcon.h"
#include "package/FonctionsUtiles.h"
#include "package/TestTouche.h"

#include "platform/gui/Application.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

namespace kvr::mainprog {

using backup::JobStep;

namespace {
// The self-extractor takes its icon as the contents of an .ico file.
QByteArray iconBytes(const QLabel* image)
{
    // An empty array means no icon: either the label holds a null icon, or encoding its 32×32
    // pixmap as ICO into the in-memory buffer failed.
    const QIcon icon = imageIcon(image);
    if (icon.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.pixmap(32, 32).save(&buffer, "ICO"))
        return {};
    return bytes;
}
} // namespace

// Turns each job step into widget updates. The animated GIF is shown at JobStart and hidden at
// JobEnd except for AllQueries jobs. Zip file and bar steps go through zipShown so the labels are
// redrawn at a limited rate.
void TForm1::progress(const backup::JobProgress& p)
{
    const bool allQueries = queryJob->kind() == JobKind::AllQueries;
    switch (p.step) {
    case JobStep::JobStart:
        if (!allQueries)
            GifImageShow(QStringLiteral("ZipRun.gif"), true);
        // Cleared so the first file count of this job rewrites the title at once, without waiting
        // out the 100 ms gap left over from an earlier job.
        m_titleShown.invalidate();
        break;
    case JobStep::Names:
        LbFileBgZipd->setFileName(QString());
        Lb3dFinalInfos->clear();
        LbFileRep2Sav->setFileName(p.text);
        LbFileDest->setFileName(p.finalArchive);
        platform::Application::moveCursorBy(0, 8);
        delay(50);
        platform::Application::moveCursorBy(0, -8);
        break;
    case JobStep::DestinationChanged:
        ComboPath->setEditText(p.text);
        UpdateLbExplo();
        break;
    case JobStep::Zipping:
        ListBox3->addItem(p.text + QStringLiteral(" --> Data saving in process..."));
        LabelInfo->setText(QStringLiteral("Compression / Update..."));
        ProgressBar1->show();
        break;
    case JobStep::ZipTotals:
        LbFileNbProcess->show();
        break;
    case JobStep::ZipFile:
        zipShown(p);
        break;
    case JobStep::ZipBar:
        // A held-back file step has not been drawn yet, so the new percent is merged into it and
        // sent through the same throttle. That keeps the pending file name and count. Once
        // everything is drawn, only the bar moves.
        if (!m_zipProgressDrawn) {
            m_zipProgress.percent = p.percent;
            zipShown(m_zipProgress);
        } else {
            ProgressBar1->setValue(p.percent);
        }
        break;
    case JobStep::ZipBatchEnd:
        // Cancels any pending redraw, so a held-back file name cannot overwrite the blank label
        // set next.
        dropZipProgress();
        LbFileBgZipd->setFileName(QStringLiteral(" "));
        ProgressBar1->setValue(0);
        break;
    case JobStep::ZipError:
        ListBox3->addItem(QStringLiteral(" ERROR ! with ") + p.text);
        break;
    case JobStep::Zipped:
        // As at a batch end, a late timer must not redraw labels that are about to be hidden.
        dropZipProgress();
        ProgressBar1->hide();
        LbFileNbProcess->hide();
        LabelInfo->setText(QStringLiteral("End of Compression. Copy on medium..."));
        break;
    case JobStep::Statistics:
        setHint(Lb3dRep, p.text);
        break;
    case JobStep::OldArchiveErased:
        ListBox3->addItem(p.text);
        break;
    case JobStep::Copying:
        setWindowTitle(QStringLiteral("- Copy on medium...Wait "));
        ListBox3->addItem(QStringLiteral("Copying on medium "));
        LabelInfo->setText(QStringLiteral("Copying on medium...Wait"));
        break;
    case JobStep::Copied:
        Lb3dFinalInfos->setText(QStringLiteral("- End of process.    You may quit."));
        setWindowTitle(QStringLiteral("- End of copy process."));
        setHint(Lb3dExplo, p.text);
        break;
    case JobStep::CopyFailed:
        ListBox3->addItem(p.text);
        Lb3dFinalInfos->setText(QStringLiteral("WARNING... Error on storage unit. Make a new data saving !"));
        break;
    case JobStep::JobEnd:
        if (!allQueries)
            GifImageShow(QStringLiteral("ZipRun.gif"), false);
        break;
    }
}

// Keeps the newest step and draws it at once if it is the last file, the first draw, or kZipShowMs
// have passed since the last draw. Otherwise one lazily created single-shot timer draws the kept
// step later. Steps arriving in between replace it, so only the newest is ever drawn.
void TForm1::zipShown(const backup::JobProgress& p)
{
    m_zipProgress = p;
    m_zipProgressDrawn = false;
    // Only ZipFile steps count as last. With filesDone 12 and filesToDo 12 the final count is
    // drawn immediately, not after the delay.
    const bool last = p.step == JobStep::ZipFile && p.filesDone >= p.filesToDo;
    if (last || !m_zipProgressShown.isValid() || m_zipProgressShown.elapsed() >= kZipShowMs) {
        drawZipProgress();
        return;
    }
    if (!m_zipProgressTimer) {
        m_zipProgressTimer = new QTimer(this);
        m_zipProgressTimer->setSingleShot(true);
        connect(m_zipProgressTimer, &QTimer::timeout, this, &TForm1::drawZipProgress);
    }
    // Not restarted while running, so a steady stream of steps is still drawn within kZipShowMs of
    // the first held one.
    if (!m_zipProgressTimer->isActive())
        m_zipProgressTimer->start(kZipShowMs);
}

void TForm1::drawZipProgress()
{
    // A timer that fires after a direct draw, or after dropZipProgress, finds nothing new to show.
    if (m_zipProgressDrawn)
        return;
    m_zipProgressDrawn = true;
    // zipShown measures its kZipShowMs gap from this moment.
    m_zipProgressShown.start();
    const backup::JobProgress& p = m_zipProgress;
    // For example, 3 of 40 files gives "3/40", used for both the label and the title.
    const QString count = QString::number(p.filesDone) + u'/' + QString::number(p.filesToDo);
    LbFileNbProcess->setText(count);
    // Other programs read the title from a file: it is rewritten ten times a second at most,
    // and for the last file.
    if (!m_titleShown.isValid() || m_titleShown.elapsed() >= 100 || p.filesDone >= p.filesToDo) {
        platform::Application::instance()->setTitle(count);
        m_titleShown.start();
    }
    LbFileBgZipd->setFileName(p.text);
    ProgressBar1->setValue(p.percent);
}

// The batch is over: what was held back is no longer true.
void TForm1::dropZipProgress()
{
    // Marking it drawn makes a late drawZipProgress return early and sends the next ZipBar
    // straight to the bar.
    m_zipProgressDrawn = true;
    if (m_zipProgressTimer)
        m_zipProgressTimer->stop();
}

platform::Questions& TForm1::questions() { return m_dialogQuestions; }

void TForm1::logLine(const QString& line) { Log(line); }

// Errors go to ListBox1 and files in use to ListBox2, while the progress steps above write to
// ListBox3.
void TForm1::error(const QString& text) { ListBox1->addItem(text); }

void TForm1::fileInUse(const QString& path) { ListBox2->addItem(path); }

bool TForm1::ctrlHeld() { return TestCTRL_LR(); }

// iconIndex is text. Anything that does not parse as an integer, such as "abc", falls back to
// index 0, while "2" selects index 2. The icon is loaded into Image2 and then encoded from there.
QByteArray TForm1::sfxIcon()
{
    bool isNumber = false;
    const int index = job.iconIndex.toInt(&isNumber);
    LoadCustomIcon(job.iconFile, isNumber ? index : 0, Image2);
    return iconBytes(Image2);
}

} // namespace kvr::mainprog
