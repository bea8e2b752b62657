// One job of the main window: names, medium checks, the zip step, rotation, statistics and copy.
#include "main/Unit1.h"

#include "main/ArchiveRotation.h"
#include "package/Clock.h"
#include "package/Encryp.h"
#include "main/FileLabel.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "main/FormControls.h"
#include "main/LoadIcon.h"
#include "main/LogRun.h"
#include "main/MainUnit.h"
#include "zip/ZipMessages.h"
#include "package/TestTouche.h"
#include "package/settings/Sections.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/gui/Application.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>

#include <sys/stat.h>

#include <cfenv>
#include <cmath>

namespace kvr::mainprog {

namespace {
bool allQueriesRun(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.at(1).compare(QStringLiteral("TOUS"), Qt::CaseInsensitive) == 0;
}

// The self-extractor takes its icon as the contents of an .ico file.
QByteArray iconBytes(const QLabel* image)
{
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

QString sizeText(const QString& path) { return QString::number(qMax<qint64>(0, platform::fileSize(path))); }
} // namespace

// ---- files held open by other processes ----

void OpenFilesSnapshot::take()
{
    keys.clear();
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        if (pid == self || !pid.at(0).isDigit())
            continue;
        const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        const QStringList fds = QDir(fdFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            struct stat st {};
            if (::stat(QFile::encodeName(fdFolder + u'/' + fd).constData(), &st) == 0 && S_ISREG(st.st_mode))
                keys.insert(key(st.st_dev, st.st_ino));
        }
    }
}

bool OpenFilesSnapshot::heldOpen(const QString& nativePath) const
{
    struct stat st {};
    if (keys.isEmpty() || ::stat(QFile::encodeName(nativePath).constData(), &st) != 0)
        return false;
    return keys.contains(key(st.st_dev, st.st_ino));
}

// ---- the job ----

void TForm1::GoForZip()
{
    MainUnit& unit = mainUnit();
    const bool allQueries = allQueriesRun(arguments);
    if (!allQueries)
        GifImageShow(QStringLiteral("ZipRun.gif"), true);
    bool isNumber = false;
    const int iconIndex = job.iconIndex.toInt(&isNumber);
    LoadCustomIcon(job.iconFile, isNumber ? iconIndex : 0, Image2);

    auto removable = [this] {
        return !job.destination.isEmpty() && platform::drives().type(job.destination.at(0).toUpper()) == platform::DriveType::Removable;
    };
    run.destinationRemovable = removable();
    VerifPresenceDskSinonDD();
    run.destinationRemovable = removable();

    if (!platform::directoryExists(job.destination))
        Log(stepLine(QStringLiteral(" Create new dir : ") + job.destination, platform::forceDirectories(job.destination)));

    run.filesDone = 0;
    run.filesToDo = 0;
    run.archiveMade = false;
    run.noArchive = false;
    run.filesZipped = 0;
    run.titleTicks = -1;
    LbFileBgZipd->setFileName(QString());
    Lb3dFinalInfos->clear();

    const QString fileName = MakeArchName(QStringLiteral("\\") + run.archiveName, CBExe->isChecked(), true);
    run.workArchive = platform::dosChangeExtension(unit.workDirectory + fileName, QStringLiteral(".zip"));
    const QString sfxWorkCopy = platform::dosChangeExtension(run.workArchive, QStringLiteral(".exe"));
    run.finalArchive = AppendSlash(job.destination) + Jour(JJMM->isChecked(), CBDatePrefix->isChecked()) + fileName;
    LbFileRep2Sav->setFileName(run.spec);
    LbFileDest->setFileName(run.finalArchive);

    if (allQueries && !platform::directoryExists(platform::dosParent(run.spec)))
        return;

    platform::Application::moveCursorBy(0, 8);
    delay(50);
    platform::Application::moveCursorBy(0, -8);

    if (!CbUpdateZip->isChecked()) {
        platform::removeFile(run.workArchive);
        platform::removeFile(sfxWorkCopy);
    }

    Zippage();

    run.archiveMade = !run.noArchive && platform::fileExists(run.workArchive);
    const RotationOutcome rotation = RotateOldArchives(job.destination, run.archiveName, run.kept, true,
                                                       run.finalArchive, run.archiveMade);
    for (const QString& line : rotation.logLines)
        Log(line);
    ListBox3->addItems(rotation.processLines);

    RatioFilesStatusBar();
    CopieSupport();

    if (CbUpdateZip->isChecked() && platform::fileExists(sfxWorkCopy)) {
        ZipMaster1->SetFileName(sfxWorkCopy);
        ZipMaster1->ConvertZIP();
    }
    if (!allQueries)
        GifImageShow(QStringLiteral("ZipRun.gif"), false);
}

void TForm1::Zippage()
{
    MainUnit& unit = mainUnit();
    zip::TZipMaster& z = *ZipMaster1;
    z.SetFileName(run.workArchive);
    z.SFXOptions = {};

    QString title = run.sfxTitle;
    while (title.endsWith(u' '))
        title.chop(1);
    if (title.isEmpty())
        title = QStringLiteral("KELVARIS : archives restoration .");
    z.SFXCaption = title;

    z.SFXOptions.setFlag(zip::SFXAskFiles, !CbAskFiles->isChecked());
    z.SFXOptions.setFlag(zip::SFXAutoRun, CbAutoRun->isChecked());
    z.SFXIcon = iconBytes(Image2);
    z.SFXMessage.clear();
    z.SFXOptions.setFlag(zip::SFXNoSuccessMsg, !CbSuccesMsg->isChecked());
    if (CbSFXMsg->isChecked()) {
        if (CbOkEsc->isChecked())
            z.SFXMessage = QString(QChar(1));
        else if (CbYesNo->isChecked())
            z.SFXMessage = QString(QChar(2));
        z.SFXMessage += EdMsgSfx->text();
    }
    z.SFXDefaultDir = run.extractFolder;
    z.SFXCommandLine.clear();
    if (run.command.size() > 2) {
        z.SFXCommandLine = BuildSfxCommandLine(run.command, run.dataFolder, CbPath->isChecked());
        z.SFXOptions |= zip::SFXAskCmdLine;
    }
    z.SFXOverWriteMode = zip::OvrConfirm;
    if (run.overwrite) {
        z.SFXOverWriteMode = zip::OvrAlways;
        z.SFXOptions |= zip::SFXHideOverWriteBox;
    }

    z.AddCompLevel = run.level;
    z.AddOptions = zip::AddDirNames | zip::AddHiddenFiles;
    z.AddOptions.setFlag(zip::AddRecurseDirs, CbSubDir->isChecked());
    z.AddOptions.setFlag(zip::AddUpdate, platform::fileExists(run.workArchive));
    z.Password.clear();
    if (CBPassWord->isChecked())
        AskPassword();

    z.FSpecArgs = unit.includeList;
    z.FSpecArgsExcl = unit.excludeList;

    ListBox3->addItem(run.spec + QStringLiteral(" --> Data saving in process..."));
    LabelInfo->setText(QStringLiteral("Compression / Update..."));
    openFiles.take();
    run.startTicks = GetTickCount();
    ProgressBar1->show();
    if (arguments.size() > 1 && arguments.at(1).toUpper().contains(QStringLiteral(".KVR"))) {
        ZippageForKvrFiles();
    } else {
        z.Add();
        run.filesZipped += z.SuccessCnt();
    }
    ProgressBar1->hide();
    LbFileNbProcess->hide();
    run.endTicks = GetTickCount();

    if (platform::fileExists(run.workArchive))
        z.SetZipComment(run.note);

    LabelInfo->setText(QStringLiteral("End of Compression. Copy on medium..."));
    Log(QStringLiteral("-Archive(s) Creation(s) in Sas_zip dir : ") + unit.workDirectory);
    if (platform::fileExists(run.workArchive))
        Log(run.workArchive + QStringLiteral(" [") + sizeText(run.workArchive) + QStringLiteral("] ") + run.statistics + LogOk);
    else
        Log(run.workArchive + LogErrors);

    if (CBExe->isChecked()) {
        const int result = platform::fileExists(run.workArchive) ? z.ConvertSFX() : -1;
        run.workArchive = platform::dosChangeExtension(run.workArchive, QStringLiteral(".exe"));
        if (result == 0)
            Log(QStringLiteral("SFX Conversion : ") + run.workArchive + QStringLiteral(" [") + sizeText(run.workArchive)
                + QStringLiteral("] ") + LogOk);
        if (!platform::fileExists(run.workArchive))
            Log(run.workArchive + QStringLiteral(" ") + LogErrors);
    }
}

void TForm1::ZippageForKvrFiles()
{
    MainUnit& unit = mainUnit();
    zip::TZipMaster& z = *ZipMaster1;
    for (const QString& line : unit.includeList) {
        QString entry = line;
        if (line.contains(QStringLiteral("<>"))) {
            const QString flags = DroiteDroite(QStringLiteral("<>"), line);
            const QSignalBlocker a(CbPath), b(CbSubDir);
            CbPath->setChecked(flags.startsWith(u'1'));
            CbSubDir->setChecked(flags.size() > 1 && flags.at(1) == u'1');
            entry = line.left(line.indexOf(QStringLiteral("<>")));
        }
        if (!CbPath->isChecked()) {
            const qsizetype slash = entry.lastIndexOf(u'\\');
            if (slash >= 0) {
                QDir::setCurrent(platform::nativePath(entry.left(slash + 1)));
                entry = entry.mid(slash + 1);
            }
        }
        z.FSpecArgs.clear();
        z.AddOptions |= zip::AddDirNames;
        z.AddOptions.setFlag(zip::AddRecurseDirs, CbSubDir->isChecked());
        const qsizetype slash = entry.lastIndexOf(u'\\');
        if (slash >= 0)
            QDir::setCurrent(platform::nativePath(entry.left(slash + 1)));
        z.FSpecArgsExcl = unit.excludeList;
        z.FSpecArgs = QStringList{entry};
        z.SetFileName(run.workArchive);
        z.AddOptions.setFlag(zip::AddUpdate, platform::fileExists(run.workArchive));
        z.Add();
        run.filesZipped += z.SuccessCnt();
        z.FSpecArgs.clear();
    }
}

void TForm1::AskPassword()
{
    MainUnit& unit = mainUnit();
    zip::TZipMaster& z = *ZipMaster1;
    const QString stored = unit.ini ? settings::read(*unit.ini, settings::div::dateinstall) : QString();
    if (!stored.isEmpty() && !TestCTRL_LR()) {
        QString clear;
        try {
            Encryption(stored, QString(), false, clear);
        } catch (const std::exception& e) {
            platform::Application::instance()->showException(QString::fromStdString(e.what()));
        }
        z.AddOptions |= zip::AddEncrypt;
        z.Password = clear.left(255);
        return;
    }
    if (ask(QStringLiteral("Do you want a password for this archive ?"), platform::MsgType::Confirmation,
            platform::MsgButtons::YesNo)
        != platform::MsgResult::Yes)
        return;
    z.AddOptions |= zip::AddEncrypt;
    // Masked: a password typed in the clear could be read over the user's shoulder.
    const std::optional<QString> first =
        platform::Dialogs::inputBox(QStringLiteral("Enter your password :"), QString(), QString(), true, this);
    const std::optional<QString> second =
        platform::Dialogs::inputBox(QStringLiteral("Confirm your password :"), QString(), QString(), true, this);
    Log(QStringLiteral(" Type of a password by user"));
    if (first && second && !first->isEmpty() && *first == *second) {
        z.Password = first->left(255);
        return;
    }
    ask(QStringLiteral("Input different !! Password securisation canceled..."), platform::MsgType::Information,
        platform::MsgButtons::Ok);
    Log(QStringLiteral(" Wrong password. Abandon..."));
    z.AddOptions &= ~zip::AddOpts(zip::AddEncrypt);
}

QString TForm1::BuildSfxCommandLine(const QString& command, const QString& dataFolder, bool storedPaths)
{
    const QString c = command.toUpper();
    const QString d = dataFolder.toUpper();
    if (d.isEmpty() || NbSousChaine(d, c) == 0)
        return c;
    if (storedPaths)
        return QStringLiteral("><") + c.mid(3);
    return QStringLiteral("><") + droite(d, c);
}

void TForm1::ZipMaster1Progress(zip::TProgressType type, const QString& fileName, qint64 size)
{
    switch (type) {
    case zip::TotalSize2Process:
        ProgressBar1->setValue(1);
        run.totalSize = size;
        break;
    case zip::TotalFiles2Process:
        LbFileNbProcess->show();
        run.filesToDo += int(size);
        break;
    case zip::NewFile: {
        ++run.filesDone;
        const QString count = QString::number(run.filesDone) + u'/' + QString::number(run.filesToDo);
        LbFileNbProcess->setText(count);
        // Other programs read the title from a file: it is rewritten ten times a second at
        // most, and for the last file.
        const qint64 now = GetTickCount();
        if (run.titleTicks < 0 || now - run.titleTicks >= 100 || run.filesDone >= run.filesToDo) {
            platform::Application::instance()->setTitle(count);
            run.titleTicks = now;
        }
        LbFileBgZipd->setFileName(fileName);
        if (openFiles.heldOpen(platform::nativePath(fileName)))
            ListBox2->addItem(fileName);
        ProgressBar1->setValue(1);
        break;
    }
    case zip::ProgressUpdate:
        if (run.totalSize > 0)
            ProgressBar1->setValue(qMin(100, ProgressBar1->value() + int(size * 100 / run.totalSize)));
        break;
    case zip::EndOfBatch:
        LbFileBgZipd->setFileName(QStringLiteral(" "));
        ProgressBar1->setValue(0);
        break;
    }
}

void TForm1::ZipMaster1Message(int errorCode, const QString& message)
{
    run.lastZipCode = errorCode;
    if (errorCode == 0)
        return;
    ListBox3->addItem(QStringLiteral(" ERROR ! with ") + run.spec);
    if (errorCode == zip::code::FileNotFound) {
        const QString text = message.mid(15) + QStringLiteral(" nonexistent");
        ListBox1->addItem(text);
        Log(text);
    } else if (errorCode == zip::code::NoArchiveCreated) {
        run.noArchive = true;
        ListBox1->addItem(QStringLiteral("Archive NOT created."));
        Log(QStringLiteral("Archive NOT created."));
    } else {
        ListBox1->addItem(message + u' ' + QString::number(errorCode));
    }
}

int TForm1::reductionPercent(qint64 uncompressed, qint64 compressed)
{
    if (uncompressed == 0 || compressed == 0)
        return 0;
    // Halves go to the even neighbour.
    std::fesetround(FE_TONEAREST);
    return int(std::nearbyint((1.0 - double(compressed) / double(uncompressed)) * 100.0));
}

void TForm1::RatioFilesStatusBar()
{
    zip::TZipMaster& z = *ZipMaster1;
    qint64 uncompressed = 0;
    qint64 compressed = 0;
    if (platform::fileExists(run.workArchive)) {
        z.SetFileName(run.workArchive);
        for (const zip::ZipDirEntry& e : z.ZipContents()) {
            uncompressed += e.UncompressedSize;
            compressed += e.CompressedSize;
        }
    }
    const int reduction = reductionPercent(uncompressed, compressed);
    const QString elapsed = ShowLTime(run.startTicks, run.endTicks);
    const QString files = QString::number(run.filesZipped);
    setHint(Lb3dRep, QStringLiteral("|Date : ") + QLocale::system().toString(Today(), QLocale::ShortFormat) + QStringLiteral(" / ")
                         + files + QStringLiteral(" Processed files") + QStringLiteral(" / ") + QStringLiteral("Reduction : ")
                         + QString::number(reduction) + u'%' + QStringLiteral(" / ") + QStringLiteral("Time : ") + elapsed);
    run.statistics = QStringLiteral("[ ") + files + QStringLiteral(" / ") + QString::number(reduction) + u'%'
        + QStringLiteral(" / ") + elapsed + u']';
}

} // namespace kvr::mainprog
