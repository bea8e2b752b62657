#include "restore/UnitRestore.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"

#include <QDir>

namespace kvr::restore {

using namespace kvr::platform;
using archive::TBackupFile;

namespace {

// Unit variables.
QString FirstPart;
QString Destination;
QString LastFile;
bool Restored = false;

const QString kTitle = QStringLiteral("KELVARIS : MULTI DISK FILES RESTORATION");

// The current folder in the system's path form; its Linux form where no drive holds it.
QString currentFolder() { return dosPathOrNative(QDir::currentPath()); }

QString inFolder(const QString& folder, const QString& name)
{
    return folder.startsWith(u'/') ? folder + u'/' + name : dosJoin(folder, name);
}

} // namespace

QString SearchFirstPart(const QString& folder, const QString& mask)
{
    pumpEvents();
    if (folder.startsWith(u'/')) {
        const QStringList names = QDir(folder).entryList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        return names.isEmpty() ? QString() : names.last();
    }
    const FindResult found = findFiles(dosJoin(folder, mask));
    QString last;
    for (const FileEntry& entry : found.entries) {
        pumpEvents();
        if (!(entry.attributes & attr::Directory))
            last = entry.name;
    }
    return last;
}

TFormRest::TFormRest(Questions& questions) : BackupFile1(std::make_unique<TBackupFile>()), m_questions(questions)
{
    BackupFile1->setBackupMode(archive::bmAll);
    BackupFile1->setCompressionLevel(archive::clFastest);
    BackupFile1->setRestoreMode(archive::rmAll);
    BackupFile1->setMaxSize(0);
    BackupFile1->setSetArchiveFlag(false);
    BackupFile1->setRestoreFullPath(false);
    BackupFile1->setSaveFileID(false);
    BackupFile1->OnNeedDisk = [this](TBackupFile* sender, quint16 disk, bool& carryOn) {
        BackupFile1NeedDisk(sender, disk, carryOn);
    };
    BackupFile1->OnRestoreFile = [this](TBackupFile* sender, QString& name, qint32 date, bool& doRestore) {
        BackupFile1RestoreFile(sender, name, date, doRestore);
    };
    BackupFile1->questions = &questions;
}

TFormRest::~TFormRest()
{
    FirstPart.clear();
    Destination.clear();
    LastFile.clear();
}

void TFormRest::FormCreate(const QStringList& arguments)
{
    const QString folder = currentFolder();
    FirstPart = SearchFirstPart(folder, QStringLiteral("*.001"));
    Destination = arguments.isEmpty() ? QStringLiteral("C:\\") : arguments.first();
    if (FirstPart.isEmpty()) {
        ask(kTitle + QStringLiteral("\rSETUP.EXE Does not find *.001 file\rin current path. Please check if the first "
                                    "part of your file\r(MyFiler.001) is in the same directory as SETUP.EXE\r")
                + QString(16, u' ') + QStringLiteral("End of program.") + QString(28, u' '),
            MsgType::Warning, MsgButtons::Ok);
        m_exitStatus = 2;
        FormClose();
        return;
    }
    const QString question = kTitle + QStringLiteral("\r\n\rDo you want to restore the file  [ ") + FirstPart
        + QStringLiteral(" ] ") + QStringLiteral("on ") + Destination + QStringLiteral(" ?");
    if (ask(question, MsgType::Warning, MsgButtons::YesNo) == MsgResult::Yes)
        Restaurer();
    FormClose();
}

void TFormRest::Restaurer()
{
    const QString archive = inFolder(currentFolder(), FirstPart);
    if (!QFile::exists(nativePath(archive)))
        return;
    BackupFile1->setRestoreMode(archive::rmAll);
    BackupFile1->setRestoreFullPath(false);
    try {
        Restored = BackupFile1->Restore(archive, Destination);
    } catch (const archive::EBackupFile&) {
        Restored = false;
    }
    m_exitStatus = Restored ? 0 : 1;
    ask(kTitle + QStringLiteral("\r\n\r [ ") + LastFile + QStringLiteral(" ] ")
            + (Restored ? QStringLiteral("End of restoration : OK") : QStringLiteral("Error or Cancel during restoration")),
        Restored ? MsgType::Information : MsgType::Warning, MsgButtons::Ok);
}

void TFormRest::BackupFile1NeedDisk(TBackupFile*, quint16 DiskID, bool& Continue)
{
    Continue = ask(QStringLiteral("Insert next disk") + QStringLiteral("( N\u00B0: ") + QString::number(DiskID)
                       + QStringLiteral(" )"),
                   MsgType::Information, MsgButtons::OkCancel)
        == MsgResult::Ok;
}

void TFormRest::BackupFile1RestoreFile(TBackupFile*, QString& Filename, qint32, bool&)
{
    LastFile = Filename;
}

MsgResult TFormRest::ask(const QString& text, MsgType type, MsgButtons buttons)
{
    return m_questions.messageBox(text, QString(), type, buttons);
}

void TFormRest::FormClose()
{
    BackupFile1.reset();
    m_closed = true;
    endRun();
}

} // namespace kvr::restore
