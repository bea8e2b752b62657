#pragma once
// TCfgExcluFilter: the exclusion masks of a query. The caller puts the query's exclusion string
// in (setExclusions), shows the dialog modally and, when it was closed with Save (result 1),
// takes the new string out (exclusions). The typed masks are kept in the history HistoryExclu.

#include <QDialog>

#include <memory>

namespace Ui {
class TCfgExcluFilter;
}

namespace kvr::config {

class TCfgExcluFilter : public QDialog {
    Q_OBJECT
public:
    explicit TCfgExcluFilter(QWidget* parent = nullptr);
    ~TCfgExcluFilter() override;

    // EdExclu := the string; the list holds its masks.
    void setExclusions(const QString& exclu);
    // EdExclu: the string of the last Save, or the one put in.
    QString exclusions() const;

    QString iniFileName;  // the product INI beside the programs

    void Lb3DAddexcluClick();
    void Lb3DRemovExcluClick();
    void Bttn3DDelComboExcluClick();
    void Button1Click();

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::TCfgExcluFilter> ui;
};

} // namespace kvr::config
