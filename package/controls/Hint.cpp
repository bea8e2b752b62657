/*
 * Spreads the hints that designer forms carry as properties. applyHints visits the form and every
 * descendant. Each object with a "hint" property gets it through setHint; when its "showHint"
 * property is false, the hint is only stored under the whole-hint property, so hintOf still
 * returns it. A QAction's hint is split into its tooltip and its status tip.
 */
#include "package/controls/Hint.h"

#include <QAction>
#include <QWidget>

namespace kvr {

namespace {
// Where the application layer keeps a control's whole hint.
const char* const kWholeHint = "kvrHint";
const char* const kDesignedHint = "hint";
const char* const kShowHint = "showHint";

void applyHint(QObject* object)
{
    const QVariant hint = object->property(kDesignedHint);
    if (!hint.isValid())
        return;
    const QVariant show = object->property(kShowHint);
    // Only an explicit false showHint hides the hint; an absent one shows it. An object that is
    // neither a widget nor an action gets nothing when its hint is shown.
    if (show.isValid() && !show.toBool())
        object->setProperty(kWholeHint, hint);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        setHint(widget, hint.toString());
    else if (auto* action = qobject_cast<QAction*>(object))
        setHint(action, hint.toString());
}
} // namespace

void setHint(QAction* action, const QString& hint)
{
    action->setToolTip(GetShortHint(hint));
    action->setStatusTip(GetLongHint(hint));
    action->setProperty(kWholeHint, hint);
}

QString hintOf(const QObject* control) { return control->property(kWholeHint).toString(); }

void applyHints(QWidget* form)
{
    applyHint(form);
    // findChildren searches recursively by default, so controls inside nested frames are reached
    // too.
    for (QObject* child : form->findChildren<QObject*>())
        applyHint(child);
}

} // namespace kvr
