/*
 * Keeps every found file as a fixed-size File record, its name and any link target appended back
 * to back in one byte pool; native, DOS and stored paths are built from its folder and pooled name
 * on demand. Folders sharing a native path or stored prefix share an id, the number of the first
 * of them, so comparisons never compare path strings. Two hash sets of file numbers, m_seen and
 * m_stored, hash and compare through the methods here: keepLast() puts the latest file in both,
 * and seenBefore(), storedAs() and supersede() probe them with it. endWalk() frees the look-ups
 * and spare capacity.
 */
#include "zip/FoundFiles.h"

#include "platform/DosPath.h"
#include "zip/NativeTree.h"

namespace kvr::zip {

quint32 FoundFiles::addFolder(const QString& dos, const QByteArray& native, const QByteArray& storedPrefix, NodeId id)
{
    const auto number = static_cast<quint32>(m_folders.size());
    Folder f;
    f.id = id;
    f.dos = dos;
    f.native = native;
    f.storedPrefix = storedPrefix;
    // value() gives the id of an earlier folder with this string, else this folder's own number;
    // example: folders 0 and 3 of one native path both get nativeId 0.
    f.nativeId = m_nativeIds.value(native, number);
    f.prefixId = m_prefixIds.value(storedPrefix, number);
    m_nativeIds.insert(native, f.nativeId);
    m_prefixIds.insert(storedPrefix, f.prefixId);
    m_folders.append(std::move(f));
    return number;
}

quint32 FoundFiles::add(quint32 folder, QByteArrayView name, File file, QByteArrayView target)
{
    file.folder = folder;
    // Example: with a 40-byte pool, a link "a.txt" with target "b" gets nameAt 40, nameLength 5,
    // and its target occupies byte 45.
    file.nameAt = static_cast<quint32>(m_pool.size());
    file.nameLength = static_cast<quint16>(name.size());
    file.targetLength = static_cast<quint32>(target.size());
    m_pool.append(name);
    m_pool.append(target);
    m_files.push_back(file);
    return static_cast<quint32>(m_files.size() - 1);
}

quint32 FoundFiles::addFolderEntry(quint32 folder, File file)
{
    file.folderEntry = true;
    file.link = false;
    file.size = 0;
    return add(folder, {}, file);
}

void FoundFiles::dropLast()
{
    const File& f = m_files.back();
    // Truncating at nameAt removes the name and any target; this holds only for the last file, and
    // only before keepLast() put its number in the sets.
    m_pool.truncate(f.nameAt);
    m_files.pop_back();
}

// contains() compares by native path and stored prefix, not number, so it finds an earlier file
// equal to the last one.
bool FoundFiles::seenBefore() const { return mayRepeat && m_seen.contains(static_cast<quint32>(m_files.size() - 1)); }

qint64 FoundFiles::storedAs() const
{
    if (!mayRepeat)
        return -1;
    const auto at = m_stored.find(static_cast<quint32>(m_files.size() - 1));
    return at == m_stored.end() ? -1 : static_cast<qint64>(*at);
}

void FoundFiles::supersede()
{
    const auto at = m_stored.find(static_cast<quint32>(m_files.size() - 1));
    if (at == m_stored.end())
        return;
    // Erasing is needed: insert keeps an existing equal element, so keepLast() would otherwise
    // leave the earlier file as the one stored.
    m_files[*at].superseded = true;
    m_stored.erase(at);
}

void FoundFiles::keepLast()
{
    if (!mayRepeat)
        return;
    const auto last = static_cast<quint32>(m_files.size() - 1);
    // Inserting into m_seen does nothing when an equal earlier file is already there.
    m_seen.insert(last);
    m_stored.insert(last);
}

void FoundFiles::endWalk()
{
    // Swapping with an empty set frees the buckets; the hash and equality objects are kept since
    // they point back at this object.
    Lookup(0, m_seen.hash_function(), m_seen.key_eq()).swap(m_seen);
    Lookup(0, m_stored.hash_function(), m_stored.key_eq()).swap(m_stored);
    m_nativeIds = {};
    m_prefixIds = {};
    m_pool.squeeze();
    m_files.shrink_to_fit();
}

QByteArrayView FoundFiles::name(quint32 i) const
{
    const File& f = m_files[i];
    return QByteArrayView(m_pool.constData() + f.nameAt, f.nameLength);
}

QByteArray FoundFiles::native(quint32 i) const
{
    const QByteArray& folder = m_folders.at(m_files[i].folder).native;
    QByteArray path;
    path.reserve(folder.size() + 1 + m_files[i].nameLength);
    path.append(folder);
    // Example: the root folder "/" with "x" gives "/x", not "//x".
    if (!folder.endsWith('/'))
        path.append('/');
    return path.append(name(i));
}

QString FoundFiles::dos(quint32 i) const
{
    return platform::dosJoin(m_folders.at(m_files[i].folder).dos, displayName(name(i).toByteArray()));
}

QByteArray FoundFiles::stored(quint32 i) const
{
    if (!storedNames)
        return name(i).toByteArray();
    QByteArray stored = m_folders.at(m_files[i].folder).storedPrefix;
    return stored.append(name(i));
}

qsizetype FoundFiles::storedLength(quint32 i) const
{
    const qsizetype own = m_files[i].nameLength;
    return storedNames ? m_folders.at(m_files[i].folder).storedPrefix.size() + own : own;
}

QByteArray FoundFiles::linkTarget(quint32 i) const
{
    const File& f = m_files[i];
    // A link's target sits in the pool right after its name.
    return QByteArray(m_pool.constData() + f.nameAt + f.nameLength, f.targetLength);
}

FileAt FoundFiles::fileAt(quint32 i) const
{
    const Folder& folder = m_folders.at(m_files[i].folder);
    return {nullptr, folder.native, folder.id, name(i).toByteArray()};
}

FileAt HeldFolder::fileAt(quint32 number)
{
    const quint32 folder = m_found.at(number).folder;
    // Reopens only when the folder changes or the last open failed, so files in folder order share
    // one handle.
    if (folder != m_folder || !m_handle) {
        m_folder = folder;
        const FoundFiles::Folder& f = m_found.folderAt(folder);
        m_handle = OpenFolder::open(f.native, f.id);
    }
    // If the folder could not be opened, the file is named through its folder's path and id
    // instead.
    if (!m_handle)
        return m_found.fileAt(number);
    return {m_handle, {}, {}, m_found.name(number).toByteArray()};
}

// Seeding with nativeId makes files of one name in folders of the same path hash alike, as
// sameNative() needs.
size_t FoundFiles::hashNative(quint32 i) const { return qHash(name(i), m_folders.at(m_files[i].folder).nativeId); }

bool FoundFiles::sameNative(quint32 a, quint32 b) const
{
    // The same file under another stored name is another entry: it is kept under both.
    return m_folders.at(m_files[a].folder).nativeId == m_folders.at(m_files[b].folder).nativeId && name(a) == name(b)
           && (!storedNames || m_folders.at(m_files[a].folder).prefixId == m_folders.at(m_files[b].folder).prefixId);
}

size_t FoundFiles::hashStored(quint32 i) const
{
    // Without stored folder names the seed is 0, so only the file's own name decides.
    return qHash(name(i), storedNames ? m_folders.at(m_files[i].folder).prefixId : 0);
}

bool FoundFiles::sameStored(quint32 a, quint32 b) const
{
    return name(a) == name(b) && (!storedNames || m_folders.at(m_files[a].folder).prefixId == m_folders.at(m_files[b].folder).prefixId);
}

} // namespace kvr::zip
