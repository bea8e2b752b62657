#pragma once
// The zip component's message table (resources/ZipMsg.txt, compiled in) in plain C++: the Qt
// component (zip/ZipMessages.h) and the self-extractor stub, which runs without Qt, read the
// same texts, and report a failed entry with the same message.

#include <string>

namespace kvr::zipcore {
struct Failure;
}

namespace kvr::zip {

namespace msg {
constexpr int Ready = 10101;
constexpr int Busy = 10102;
constexpr int NoArchiveName = 10103;
constexpr int ArchiveNotFound = 10104;
constexpr int CannotReadArchive = 10105;
constexpr int CannotWriteArchive = 10106;
constexpr int Cancelled = 10107;
constexpr int ArchiveOpened = 10110;
constexpr int CommentChanged = 10111;
constexpr int CommentNotChanged = 10112;
constexpr int NoEntries = 10113;
constexpr int EmptySpecs = 10114;
constexpr int InvalidSpec = 10115;
constexpr int FolderNotFound = 10116;
constexpr int ZipDllLoaded = 10117;
constexpr int UnzDllLoaded = 10118;
constexpr int ZipDllUnloaded = 10119;
constexpr int UnzDllUnloaded = 10120;
constexpr int UnknownError = 10121;

constexpr int Adding = 10201;
constexpr int Updating = 10202;
constexpr int FileNotFound = 10203;  // "File not found " + name: 15 characters before the name
constexpr int Unchanged = 10204;
constexpr int CannotOpenFile = 10205;
constexpr int ReadError = 10206;
constexpr int ChangedWhileZipping = 10207;
constexpr int Excluded = 10208;
constexpr int HiddenSkipped = 10209;
constexpr int DuplicateName = 10210;
constexpr int NothingToAdd = 10211;
constexpr int NoArchiveCreated = 10212;
constexpr int Compressing = 10213;
constexpr int StoredOnly = 10214;
constexpr int FilesAdded = 10215;
constexpr int ArchiveWritten = 10216;
constexpr int AddCancelled = 10217;
constexpr int Encrypting = 10218;
constexpr int EnteringFolder = 10219;
constexpr int NameTooLong = 10220;
constexpr int FileVanished = 10221;  // gone between the file search and its reading

constexpr int Extracting = 10301;
constexpr int Testing = 10302;
constexpr int EntryOk = 10303;
constexpr int CrcError = 10304;
constexpr int DamagedEntry = 10305;
constexpr int UnsupportedMethod = 10306;
constexpr int UnsupportedEncryption = 10307;
constexpr int UnsafeName = 10308;
constexpr int SymlinkRefused = 10309;
constexpr int NotOverwritten = 10310;
constexpr int AskOverwrite = 10311;
constexpr int CannotCreateFolder = 10312;
constexpr int CannotCreateFile = 10313;
constexpr int WriteError = 10314;
constexpr int BaseFolderNotFound = 10315;
constexpr int FilesExtracted = 10316;
constexpr int FilesTested = 10317;
constexpr int DateNotSet = 10318;
constexpr int NoEntryMatches = 10319;
constexpr int CannotReadEntry = 10320;

constexpr int Deleting = 10401;
constexpr int EntriesDeleted = 10402;
constexpr int NoEntryToDelete = 10403;
constexpr int CannotDelete = 10404;
constexpr int ArchiveRemoved = 10405;
constexpr int DeleteCancelled = 10406;

constexpr int ConvertingSfx = 10501;
constexpr int SfxWritten = 10502;
constexpr int NotAZip = 10503;
constexpr int NotAnExe = 10504;
constexpr int StubNotFound = 10505;
constexpr int NotOurSfx = 10506;
constexpr int SfxStringTooLong = 10507;
constexpr int ZipWritten = 10508;
constexpr int CannotWrite = 10509;
constexpr int SfxSettingsLoaded = 10510;
constexpr int IconNotUsable = 10511;
constexpr int SfxExtractTo = 10512;
constexpr int SfxDone = 10513;
constexpr int SfxRunQuestion = 10514;
constexpr int SfxCannotRun = 10515;
constexpr int SfxDefaultCaption = 10516;
constexpr int SfxCancelled = 10517;
constexpr int SfxCreateFolder = 10518;
constexpr int SfxDamaged = 10519;
constexpr int SfxNotExtracted = 10520;

constexpr int Copying = 10601;
constexpr int CopyFailed = 10602;
constexpr int Copied = 10603;

constexpr int PasswordCaption = 11041;
constexpr int PasswordEnter = 11042;
constexpr int PasswordConfirm = 11043;
constexpr int PasswordMismatch = 11044;
constexpr int PasswordWrong = 11045;
constexpr int PasswordNeeded = 11046;
constexpr int PasswordEnterFor = 11047;
} // namespace msg

// Message codes of OnMessage other than the message ids.
namespace code {
constexpr int Info = 0;
constexpr int FileNotFound = 767;
constexpr int NoArchiveCreated = 852237;
} // namespace code

// The text of an id ("" for an unknown id).
std::string zipText(int id);
// The same with %1 and %2 filled in.
std::string zipText(int id, const std::string& a1, const std::string& a2 = {});
// The number of texts in the table.
int zipTextCount();

// How an entry that could not be extracted or tested is reported: the message code (as the
// component's OnMessage gives it), the text's id and what fills it in. name: the entry as shown,
// path: the file or folder concerned as shown.
struct FailureText {
    int code;
    int id;
    std::string a1;
    std::string a2;
};
FailureText entryFailureText(const zipcore::Failure& failure, const std::string& name, const std::string& path);

} // namespace kvr::zip
