// Keeps files through one of the system's writers, for the tests that fail one step of keeping
// a file through the write-failure seam: keep_file <writer> <content> <target>...
// Writers: part (PartFile::commit), batch (PartFile::commitAll), medium (MediumFile), atomic
// (writeFileAtomically), copy (copyFile from the first target to the others), move (copyFile
// moving the first target onto the second).
// Prints one line per target: "kept" or "failed <step> <reason>".
#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/MediumFile.h"
#include "platform/plain/PartFile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using kvr::plain::PartFile;

namespace {

const char* stepName(PartFile::Step step)
{
    switch (step) {
    case PartFile::Step::None: return "none";
    case PartFile::Step::Create: return "create";
    case PartFile::Step::Write: return "write";
    case PartFile::Step::SyncFile: return "fsync";
    case PartFile::Step::Close: return "close";
    case PartFile::Step::Rename: return "rename";
    case PartFile::Step::SyncFolder: return "dirsync";
    }
    return "?";
}

void report(bool kept, const std::string& how)
{
    std::printf("%s\n", kept ? "kept" : ("failed " + how).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const std::string writer = argv[1];
    const QByteArray content(argv[2]);
    std::vector<std::string> targets(argv + 3, argv + argc);
    if (writer == "part" || writer == "batch") {
        std::vector<std::unique_ptr<PartFile>> files;
        for (const std::string& target : targets) {
            files.push_back(std::make_unique<PartFile>(target));
            if (!files.back()->open() || !files.back()->write(content.constData(), std::size_t(content.size())))
                return 3;
        }
        if (writer == "batch") {
            std::vector<PartFile*> all;
            for (const auto& file : files)
                all.push_back(file.get());
            PartFile::commitAll(all);
        }
        for (const auto& file : files) {
            const bool kept = writer == "batch" ? file->committed() : file->commit();
            report(kept, std::string(stepName(file->step())) + ' ' + file->error());
        }
        return 0;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const QString target = QFile::decodeName(QByteArray::fromStdString(targets[i]));
        if (writer == "medium") {
            kvr::platform::MediumFile file(target);
            const bool kept = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
            report(kept, file.errorString().toStdString());
        } else if (writer == "atomic") {
            QString error;
            const bool kept = kvr::platform::writeFileAtomically(target, content, &error);
            report(kept, error.toStdString());
        } else if ((writer == "copy" || writer == "move") && i > 0) {
            const kvr::platform::CopyResult r = kvr::platform::copyFile(QFile::decodeName(QByteArray::fromStdString(targets[0])),
                                                                        target, {.moveSource = writer == "move"});
            report(r.ok(), r.error.toStdString());
        } else if (writer != "copy" && writer != "move") {
            return 2;
        }
    }
    return 0;
}
