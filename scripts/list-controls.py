#!/usr/bin/env python3
"""Writes docs/window-controls.md: the controls of every window, by the names scripted answers
(KVR_ANSWERS: set:, check:, click:) use, read from the windows' Designer forms (.ui).
  python3 scripts/list-controls.py           # writes the file
  python3 scripts/list-controls.py --check   # fails when the file is not what the forms give
"""
import pathlib
import sys
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "docs" / "window-controls.md"

# Which program shows each form, in the order the list gives them.
WINDOWS = [
    ("main/Unit1.ui", "kelvaris: the launcher (no argument) and the window of a running query"),
    ("main/FormRest.ui", "kelvaris _REST_A, and the launcher: the restore window of split archives"),
    ("package/cut/FormCut.ui", "kelvaris and kvr_span: the cut into volumes"),
    ("main/FormatDialog.ui", "kelvaris: formatting a medium (F5, F6)"),
    ("main/About.ui", "kelvaris: the about box"),
    ("package/FormPswIni.ui", "kelvaris: the permanent zip password and the closing delay"),
    ("package/PassAdmini.ui", "every program the administrator locks: the administrator password"),
    ("package/config/CfgUnit1.ui", "configkvr: the settings window of the queries"),
    ("package/config/ScheduleGroup.ui", "configkvr and kvr_pro: the schedule group inside their windows"),
    ("package/config/CfgSFXUnit.ui", "configkvr and kvr_pro: the self-extracting options"),
    ("package/config/CfgExcluFilterUnit.ui", "configkvr: the exclusion masks"),
    ("package/config/ChoixRep.ui", "configkvr: the directory chooser"),
    ("package/controls/FolderBrowser.ui", "the folder chooser the settings windows open"),
    ("package/scheduler/KvrRUNForm1.ui", "kvr_run: the scheduler (shown only with [general] tstrun=1)"),
    ("querymanager/KVRPROUnit1.ui", "kvr_pro: the query-file manager"),
    ("querymanager/Addunit.ui", "kvr_pro: the include and exclude picker"),
    ("hosts/AdminForm.ui", "kvr_admin: the permissions and the administrator password"),
    ("explorer/SaveForm1Unit.ui", "kvr_expl -#<folder>: the folder window"),
    ("explorer/MainForm.ui", "kvr_expl <archive>: the archive window"),
    ("explorer/ExplAboutBox.ui", "kvr_expl: the about box"),
    ("platform/gui/InputBox.ui", "every Qt program: the input box (answered by text:, ok, cancel)"),
]

KINDS = {
    "QPushButton": "button", "QToolButton": "button", "QLineEdit": "field", "QComboBox": "field (list)",
    "QSpinBox": "field (number)", "QPlainTextEdit": "field (text)", "QTextEdit": "field (text)",
    "QCheckBox": "check box", "QRadioButton": "radio button", "QTabWidget": "pages",
    "QListWidget": "list", "QTreeWidget": "tree", "QTreeView": "tree", "QTableView": "grid",
    "QDateEdit": "field (date)", "QTimeEdit": "field (time)",
}
# Promoted controls: what a script does with them.
PROMOTED = {
    "kvr::THemisphereButton": "button", "kvr::TDRLabel": "label (click:)",
    "kvr::TCheckGroupBox": "check group", "kvr::TDirTree": "folder tree (set:)",
    "kvr::TFileListBox": "file list", "kvr::config::TScheduleGroup": "schedule group",
}


def text_of(element):
    for prop in element.findall("property"):
        if prop.get("name") in ("text", "title"):
            s = prop.find("string")
            if s is not None and s.text:
                return " ".join(s.text.split())
    return ""


def checkable(element):
    for prop in element.findall("property"):
        if prop.get("name") == "checkable":
            b = prop.find("bool")
            return b is not None and b.text == "true"
    return False


def section(path, what):
    root = ET.parse(ROOT / path).getroot()
    top = root.find("widget")
    title = ""
    for prop in top.findall("property"):
        if prop.get("name") == "windowTitle":
            s = prop.find("string")
            title = s.text if s is not None and s.text else ""
    lines = [f"## `{top.get('name')}` ({top.get('class')}): {what}", ""]
    if title:
        lines += [f"Caption: \"{title}\"; form `{path}`.", ""]
    else:
        lines += [f"Form `{path}`.", ""]
    lines += ["| name | kind | caption |", "|---|---|---|"]
    for w in top.iter("widget"):
        cls = w.get("class")
        kind = PROMOTED.get(cls) or KINDS.get(cls)
        if cls == "QGroupBox" and checkable(w):
            kind = "check group"
        if not kind or w is top:
            continue
        caption = text_of(w).replace("|", "\\|")
        lines.append(f"| `{w.get('name')}` | {kind} | {caption} |")
    for a in top.iter("action"):
        lines.append(f"| `{a.get('name')}` | menu command | {text_of(a)} |")
    return lines + [""]


def document():
    lines = [
        "# The windows' controls",
        "",
        "Generated from the Designer forms by `python3 scripts/list-controls.py`; do not edit by hand.",
        "Scripted answers (`KVR_ANSWERS`, see the README) name these controls: `set:<name>=<text>` for",
        "a field, a list's item or a page, `check:<name>=0|1` for a check box, radio button or check",
        "group, `click:<name>` for a button, a clickable label or a menu command.",
        "",
    ]
    for path, what in WINDOWS:
        lines += section(path, what)
    return "\n".join(lines)


def main():
    text = document()
    forms = {str(p.relative_to(ROOT)) for p in ROOT.glob("*/**/*.ui") if not str(p.relative_to(ROOT)).startswith(("tests/", "build"))}
    unlisted = sorted(forms - {path for path, _ in WINDOWS})
    if unlisted:
        print("forms missing from scripts/list-controls.py: " + ", ".join(unlisted), file=sys.stderr)
        return 1
    if "--check" in sys.argv[1:]:
        if not OUT.exists() or OUT.read_text(encoding="utf-8") != text:
            print(f"{OUT} is not what the forms give: run python3 scripts/list-controls.py", file=sys.stderr)
            return 1
        return 0
    OUT.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
