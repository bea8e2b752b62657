#pragma once
// The freedesktop desktop entry file, the form of the system's shortcuts, the registry's Linux
// effects and the desktop's MIME associations.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvr::platform {

// A desktop entry file (also the format of mimeapps.list): groups of key=value lines, kept in
// file order with their comments. Values are stored with the desktop entry escapes
// (\s \n \t \r \\); lines that are not changed are written back exactly as read.
class DesktopEntry {
public:
    static std::optional<DesktopEntry> load(const QString& file);
    // Written through a temporary file and a rename.
    bool save(const QString& file) const;

    QString value(const QString& group, const QString& key, const QString& def = {}) const;
    bool contains(const QString& group, const QString& key) const;
    void setValue(const QString& group, const QString& key, const QString& value);
    void remove(const QString& group, const QString& key);
    QStringList groups() const;
    QStringList keys(const QString& group) const;

    // Exec line quoting: one argument quoted where it holds reserved characters, '%' doubled.
    static QString quoteExecArgument(const QString& argument);
    static QString joinExec(const QStringList& arguments);
    // Splits an Exec value into its arguments (quotes and escapes removed, "%%" as '%').
    static QStringList splitExec(const QString& exec);

private:
    struct Group {
        QString name;
        QList<QPair<QString, QString>> entries;  // key (empty for a comment line), value as in the file
    };
    Group* findGroup(const QString& name);
    const Group* findGroup(const QString& name) const;

    QStringList m_header;  // comment lines before the first group
    QList<Group> m_groups;
};

} // namespace kvr::platform
