// The medium in the destination drive (present, writable, today's disk of the weekday set) and
// the copy of the archive onto it.
#include "main/Unit1.h"

#include "package/Clock.h"
#include "main/FormControls.h"
#include "main/FileLabel.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "main/LogRun.h"
#include "main/MainUnit.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include <unistd.h>

namespace kvr::mainprog {

namespace {
// 1 = Sunday .. 7 = Saturday.
int weekdayOf(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

// Indexed by weekdayOf() minus one, so entry 0 goes with the value 1 for Sunday; for a Monday
// weekdayOf gives 2 and the prompt names entry 1.
const char16_t* const kWeekdayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thuesday", u"Friday", u"Saturday"};

// Only the first character counts, upper-cased, so "a:\\x.zip" gives 'A'; an empty destination
// gives a null QChar instead of reading past its end.
QChar letterOf(const QString& destination) { return destination.isEmpty() ? QChar() : destination.at(0).toUpper(); }

bool isRemovable(const QString& destination)
{
    return !destination.isEmpty() && platform::drives().type(letterOf(destination)) == platform::DriveType::Removable;
}

// A weekday label's field as a number; nullopt when it is not one.
std::optional<int> labelNumber(const QString& field)
{
    // The text is trimmed first, so " 12 " reads as 12, while "3x" or an empty field fails.
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    // Zero is accepted, but negative numbers are refused, so a label part such as "-1" is handled
    // the same as an unreadable one.
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}
} // namespace

void TForm1::VerifPresenceDskSinonDD()
{
    // The checks stop as soon as the destination is no longer removable (the user fell back to C:\).
    if (!isRemovable(job.destination))
        return;
    const QChar letter = letterOf(job.destination);
    if (CheckForDisk(letter) == DS_NO_DISK)
        AskForDisk();
    if (!isRemovable(job.destination))
        return;
    // TestWriteDisk returns true when the probe write failed, so true here means a read-only or
    // unusable medium.
    if (TestWriteDisk(letterOf(job.destination)))
        AskForDisk();
    if (!isRemovable(job.destination))
        return;
    // ReadVolLabel sets run.diskWeekday from the label, or to today, and the weekday test that
    // follows compares that value.
    ReadVolLabel(QString(letterOf(job.destination)) + QStringLiteral(":\\"));
    if (weekdayOf(Today()) != run.diskWeekday)
        AskForDisk();
}

void TForm1::AskForDisk()
{
    // The rotation wording is used only when DskTurn is checked; otherwise any medium is asked
    // for.
    const QString medium = DskTurn->isChecked()
        ? QStringLiteral("disk of ") + QString::fromUtf16(kWeekdayNames[weekdayOf(Today()) - 1]) + QStringLiteral(" or a new medium")
        : QStringLiteral(" a medium ");
    const platform::MsgResult answer =
        ask(QStringLiteral("Put ") + medium + QStringLiteral(" in the unit : ") + QString(letterOf(job.destination))
                + QStringLiteral(":\\") + QStringLiteral("\r\r") + QStringLiteral("Check for a not read only Floppy disk.")
                + QStringLiteral("\r\r") + QStringLiteral("If you cancel (ESC Key),your archive will be copied on hard disk C:\\."),
            platform::MsgType::Information, platform::MsgButtons::OkCancel);
    // Ok waits briefly for the drive and then repeats the whole check sequence, which recurses for
    // as long as the user answers Ok with an unsuitable medium.
    if (answer == platform::MsgResult::Ok) {
        delay(200);
        VerifPresenceDskSinonDD();
        return;
    }
    ComboPath->setEditText(QStringLiteral("C:\\"));
    job.destination = QStringLiteral("C:\\");
    Log(QStringLiteral("NO floppy disk insertion. Backup copy on C:\\"));
    UpdateLbExplo();
}

void TForm1::ReadVolLabel(const QString& root)
{
    if (!isRemovable(job.destination))
        return;
    const int today = weekdayOf(Today());
    run.currentLabel = GetVolInfo(root);
    const QString label = run.currentLabel.trimmed();
    const std::optional<int> count = labelNumber(GaucheNDroite(QStringLiteral("-"), label, 1));
    const std::optional<int> weekday = labelNumber(DroiteDroite(QStringLiteral("-"), label));
    // A label that begins like a weekday label but whose numbers cannot be read is taken for a
    // new medium: it joins the set as today's disk.
    if (!label.toUpper().contains(QStringLiteral("KVR-")) || !count || !weekday || *weekday > 7) {
        run.currentLabel = QStringLiteral("KVR-0-0");
        // A new medium starts the count at 1 on today's weekday; on a Wednesday (weekday 4) it
        // becomes "KVR-1-4".
        run.newLabel = QStringLiteral("KVR-1-") + QString::number(today);
        run.diskCount = 1;
    } else {
        run.diskCount = *count;
        run.diskWeekday = *weekday;
        // The next label adds one writing and keeps the disk's weekday, so a label read as count 3
        // and weekday 2 becomes "KVR-4-2".
        run.newLabel = QStringLiteral("KVR-") + QString::number(run.diskCount + 1) + u'-' + QString::number(run.diskWeekday);
    }
    // A weekday of 0, or the rotation switched off, makes the disk today's, so
    // VerifPresenceDskSinonDD's weekday test then passes.
    if (run.diskWeekday == 0 || !DskTurn->isChecked())
        run.diskWeekday = today;
}

// A two-byte file a.dat is created at the drive's root and removed again; the result is inverted,
// so true means the medium could not be written.
bool TForm1::TestWriteDisk(QChar letter)
{
    const QString probe = QString(letter) + QStringLiteral(":\\a.dat");
    const QString native = platform::nativePath(probe);
    // A probe path that cannot be mapped to a native path counts as not writable.
    if (native.isEmpty())
        return true;
    QFile file(native);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write("a\n") == 2;
    file.close();
    // The write counts only if the file still exists after it is closed.
    written = written && file.exists();
    // The probe is removed whether or not the write succeeded, so no partial a.dat is left on the
    // medium.
    if (file.exists())
        file.remove();
    return !written;
}

// The label is split with the same call ReadVolLabel uses for the writing count, so after a copy
// the hint shows the count of the label that was just written.
QString TForm1::WritingCountText(const QString& root)
{
    if (platform::drives().type(letterOf(root)) != platform::DriveType::Removable)
        return {};
    const QString label = GetVolInfo(root);
    if (!label.contains(QStringLiteral("KVR-")))
        return {};
    return GaucheNDroite(QStringLiteral("-"), label, 1) + QStringLiteral(" writing on this unit.");
}

// Return codes are 0 for success, -3 when the source cannot be read, -1 when the target cannot be
// mapped or the temp file cannot be created, -2 for read, write, rename or full-medium failures,
// -9 for a size mismatch and -4 when the date cannot be set. The copy goes into a temp file in the
// target folder and is renamed only after the sizes are checked, so a failed copy never appears
// under the final name.
int TForm1::copyToMedium(const QString& source, const QString& target)
{
    const QString from = platform::nativePath(source);
    const QString to = platform::nativePath(target);
    QFile in(from);
    if (from.isEmpty() || !QFileInfo(from).isFile() || !in.open(QIODevice::ReadOnly))
        return -3;
    if (to.isEmpty())
        return -1;
    const QChar letter = letterOf(target);
    const platform::Drive* drive = platform::drives().find(letter);
    // A drive with a non-negative capacity is taken as simulated: the kernel copy is skipped and
    // free space is checked before each chunk.
    const bool simulated = drive && drive->capacity >= 0;
    // The process id in the name keeps two runs writing into the same folder from using the same
    // temp file.
    const QString part = QFileInfo(to).absolutePath() + QStringLiteral("/.kvr-copy-")
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    // Every failure after the temp file is opened goes through here, so the partial file is
    // deleted.
    auto fail = [&](int code) {
        out.close();
        out.remove();
        return code;
    };
    qint64 copied = 0;
    if (!simulated) {
        // In the kernel, without passing the bytes through this process.
        out.flush();
        const qint64 total = QFileInfo(from).size();
        while (copied < total) {
            // Each call moves at most 64 << 20 = 67108864 bytes. The null offsets make the kernel
            // advance both descriptors' own file positions.
            const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(qMin<qint64>(total - copied, 64 << 20)), 0);
            // An error, or 0 when the kernel cannot copy between these files, ends this loop; the
            // read and write loop below continues from the same byte.
            if (n <= 0)
                break;
            copied += n;
            QCoreApplication::processEvents();
        }
        // Whatever is left goes by reading and writing.
        in.seek(copied);
        out.seek(copied);
    }
    // Reads in 64 KiB chunks. An empty read with an error is a read failure, and an empty read
    // without one is the end of the file.
    for (;;) {
        const QByteArray chunk = in.read(64 * 1024);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return fail(-2);
            break;
        }
        // A simulated medium has room for its capacity only: a full medium is a write error.
        if (simulated && platform::drives().freeBytes(letter) < chunk.size())
            return fail(-2);
        // Flushing each chunk makes a failed write show up at that chunk instead of at close.
        if (out.write(chunk) != chunk.size() || !out.flush())
            return fail(-2);
        copied += chunk.size();
        QCoreApplication::processEvents();
    }
    out.close();
    // Both the bytes counted and the temp file's size must equal the source's size; a source that
    // grew during the copy, for example, gives -9.
    if (copied != QFileInfo(from).size() || QFileInfo(part).size() != copied)
        return fail(-9);
    // QFile::rename does not overwrite an existing file, so the old archive is removed first.
    if (QFileInfo::exists(to))
        QFile::remove(to);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        return -2;
    }
    QFile done(to);
    // setFileTime acts only on an open file, so the copy is reopened to give it the source's
    // modification time.
    if (!done.open(QIODevice::ReadWrite)
        || !done.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime))
        return -4;
    return 0;
}

// If the archive does not fit, the user can split it, retry, abandon, or fall back to C:\.
// Otherwise the new volume label is written, the archive is copied, and each copyToMedium code is
// shown as a message.
void TForm1::CopieSupport()
{
    const qint64 size = TailleFichier(run.workArchive);
    const QChar letter = letterOf(job.destination);
    const qint64 free = platform::drives().freeBytes(letter);
    Log(QStringLiteral("-End copy on medium : ") + job.destination);

    if (free < size) {
        Log(QStringLiteral("   Free space on disk :  --> insufficient."));
        const platform::MsgResult answer = ask(
            QStringLiteral("The size of your file [ ") + sTailleFichier(run.workArchive) + QStringLiteral(" ]")
                + QStringLiteral(" exceed freespace of your floppy disk.\r\n\rYOU HAVE FOUR OPTIONS : \r\n"
                                 "- Run split file process                 --> [ Yes ]\r\n"
                                 "- Backup copy on hard disk C:\\           --> [ Cancel ]\r\n"
                                 "- Abandon data saving process....        --> [ Abandon ]\r\n"
                                 "- Put an other disk in drive unit        --> [ Retry ]"),
            platform::MsgType::Warning, platform::MsgButtons::YesCancelAbortRetry);
        switch (answer) {
        case platform::MsgResult::Yes:
            SpanFile();
            return;
        case platform::MsgResult::Abort:
            ListBox1->addItem(QStringLiteral("Split rejection or cancel by user."));
            Log(QStringLiteral(" Cancel : no medium insertion"));
            return;
        case platform::MsgResult::Retry:
            // Retry measures the free space again from the start, so the question returns for as
            // long as the medium stays too small.
            CopieSupport();
            return;
        default:  // Cancel, and a box closed without an answer
            job.destination = QStringLiteral("C:\\");
            // The final path's drive letter follows the destination, so "A:\\x.zip" becomes
            // "C:\\x.zip"; the recursive call then measures C:'s free space.
            run.finalArchive[0] = u'C';
            CopieSupport();
            return;
        }
    }

    setWindowTitle(QStringLiteral("- Copy on medium...Wait "));
    ListBox3->addItem(QStringLiteral("Copying on medium "));
    LabelInfo->setText(QStringLiteral("Copying on medium...Wait"));
    Log(QStringLiteral("   Free space on disk : ") + QString::number(free));

    // The label is written before the copy, so it is already updated even if the copy then fails.
    if (isRemovable(job.destination) && !run.newLabel.isEmpty())
        platform::drives().setVolumeLabel(letter, run.newLabel);

    const int code = copyToMedium(run.workArchive, run.finalArchive);
    QString error;
    // Codes with no case here leave the message empty, but they still take the error branch below.
    switch (code) {
    case -9: error = QStringLiteral("General Error !!"); break;
    case -3:
        error = QStringLiteral("Invalid or noexistent Archive") + platform::dosFileName(run.workArchive) + QStringLiteral(" ") + LogErrors;
        break;
    case -2: error = QStringLiteral("Read/Write disk error."); break;
    case -1: error = QStringLiteral("File creation error") + platform::dosFileName(run.finalArchive); break;
    default: break;
    }
    if (code != 0) {
        Log(error);
        ListBox1->addItem(error);
        ListBox3->addItem(error);
        Lb3dFinalInfos->setText(QStringLiteral("WARNING... Error on storage unit. Make a new data saving !"));
    } else {
        Lb3dFinalInfos->setText(QStringLiteral("- End of process.    You may quit."));
        setWindowTitle(QStringLiteral("- End of copy process."));
        setHint(Lb3dExplo, WritingCountText(QString(letter) + QStringLiteral(":\\")));
    }
    // This line reports what is actually found at the final path, whatever code the copy returned.
    const bool exists = platform::fileExists(run.finalArchive);
    Log(QStringLiteral("   Creation of : ") + run.finalArchive + QStringLiteral(" [")
        + QString::number(exists ? platform::fileSize(run.finalArchive) : 0) + QStringLiteral("] ") + (exists ? LogOk : LogErrors));
}

} // namespace kvr::mainprog
