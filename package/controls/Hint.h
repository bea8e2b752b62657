#pragma once
// Hints of controls and menu items: "tooltip|status line", a hint without "|" serving as both.
// Widgets take theirs through the application layer's setHint; a form built from a .ui file
// gives its controls a "hint" property there and calls applyHints once.

#include "platform/gui/Application.h"

#include <QString>

class QAction;
class QObject;
class QWidget;

namespace kvr {

inline QString GetShortHint(const QString& hint) { return platform::shortHint(hint); }
inline QString GetLongHint(const QString& hint) { return platform::longHint(hint); }

using platform::setHint;
void setHint(QAction* action, const QString& hint);
// The whole hint a control or menu item was given; empty when none.
QString hintOf(const QObject* control);

// Gives every child of the form (the form included) that carries a "hint" property that hint.
// A child whose "showHint" property is false keeps it without showing it.
void applyHints(QWidget* form);

} // namespace kvr
