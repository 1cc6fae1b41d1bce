/*
 * Lets a developer inspect and steer a running script from a dialog. DebugWindow passes the
 * current GuiScript as the dialog parameter; DebugWindowProc stores it as user data, fills the
 * page fields once and sends each button to a helper. Variable edits take effect at once in
 * ScriptVariables, whereas a jump is only recorded in the script as a label and a request flag
 * before the dialog closes. The two list dialogs share one template and differ in the procedure
 * that fills them.
 */
#include "script/screens/debug_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "script/lang/variables.h"
#include "script/runner/gui_script.h"
#include "script/runner/scene_records.h"

using platform::Dialog;

namespace {

constexpr size_t kFieldBuffer = 30;  // at most 29 bytes of a name, value or label are read
constexpr const char* kNone = "-----";

// A name that fills its whole array has no NUL, so the length is bounded by the array size.
std::string RecordName(const SceneRecord& r) {
  return std::string(r.name, strnlen(r.name, sizeof r.name));
}

// The literals here are UTF-8, while the message box request takes Shift-JIS, hence the
// conversion.
void Tell(const char* utf8_text, const char* utf8_caption = "エラー") {
  platform::MessageBoxRequest r;
  r.text = platform::Sjis(utf8_text);
  r.caption = platform::Sjis(utf8_caption);
  r.owned = true;
  platform::ShowMessageBox(r);
}

bool AskYes(const char* utf8_text) {
  platform::MessageBoxRequest r;
  r.text = platform::Sjis(utf8_text);
  r.caption = platform::Sjis("エラー");
  r.buttons = platform::MessageButtons::YesNo;
  r.owned = true;
  return platform::ShowMessageBox(r) == platform::MessageAnswer::Yes;
}

void ShowPageState(Dialog* d, GuiScript* script) {
  const ScriptState* st = script ? script->current_statement : nullptr;
  // The number shown is one less than the statement's `line`: 12 is shown as 11. Without a script
  // or a current statement it is 0.
  d->SetItemInt(kIdLine, st ? static_cast<int32_t>(st->line) - 1 : 0);
  std::string grp = kNone, chr = kNone;
  // One record serves two fields: state 2 puts its name in the graphic field, state 3 in the
  // character field. The other field keeps the dashes, and an unlisted state leaves both dashed.
  switch (BackgroundRecord.state) {
    case 0:
      grp = "Black";
      break;
    case 1:
      grp = "White";
      break;
    case 2:
      grp = RecordName(BackgroundRecord);
      break;
    case 3:
      chr = RecordName(BackgroundRecord);
      break;
    default:
      break;
  }
  d->SetItemText(kIdGrp, grp);
  d->SetItemText(kIdChr, chr);
  d->SetItemText(kIdChl, LeftCharacterRecord.state ? RecordName(LeftCharacterRecord) : kNone);
  d->SetItemText(kIdWav, BgmRecord.state ? RecordName(BgmRecord) : kNone);
  // Only state 2 is shown for the two effect channels; with any other state the field has dashes
  // even if the record holds a name.
  d->SetItemText(kIdS1, Se1Record.state == 2 ? RecordName(Se1Record) + " (Loop)" : kNone);
  d->SetItemText(kIdS2, Se2Record.state == 2 ? RecordName(Se2Record) + " (Loop)" : kNone);
}

void ShowVariable(Dialog* d) {
  char name[kFieldBuffer];
  d->GetItemText(kIdVarName, name, sizeof name);
  if (!name[0]) return Tell("変数名を入力してください");
  // Only number variables are looked up. When none is found, the value field keeps its previous
  // content.
  ScriptVar* v = ScriptVariables.Find(kScriptVarNumber, name);
  if (!v) return Tell("変数がありません");
  d->SetItemInt(kIdVarValue, v->value);
}

void ChangeVariable(Dialog* d) {
  char name[kFieldBuffer], value[kFieldBuffer];
  d->GetItemText(kIdVarName, name, sizeof name);
  d->GetItemText(kIdVarValue, value, sizeof value);
  // Both fields are checked before the lookup, so an empty one can neither change nor create a
  // variable.
  if (!name[0]) return Tell("変数名を入力してください");
  if (!value[0]) return Tell("数値を入力してください");
  ScriptVar* v = ScriptVariables.Find(kScriptVarNumber, name);
  if (!v) {
    if (!AskYes("変数がありません。新たに現在の数値で追加しますか？")) return;
    // The 0 is only a starting value; the shared assignment below stores the number typed in.
    v = ScriptVariables.SetNumber(name, 0);
  }
  v->value = LeadingNumber(value);
  Tell("変更しました", "変数");
}

// FindLabel serves only to check that the label can be reached; the target itself is not kept. The
// script must not be null, which DebugWindowProc checks.
void Jump(Dialog* d, GuiScript* script) {
  char label[kFieldBuffer];
  d->GetItemText(kIdLabelName, label, sizeof label);
  if (!label[0]) return Tell("ラベル名を入力してください");
  ScriptState* target = nullptr;
  try {
    target = script->FindLabel(label);
  } catch (const TextScript::ScriptError2&) {
    target = nullptr;  // a label with no page break in front of it cannot be jumped to
  }
  if (!target) return Tell("指定したラベルがありません");
  // Clearing the whole buffer removes the tail of a longer label from an earlier jump. The request
  // flag is set last, once the label is complete.
  std::memset(script->jump_label, 0, sizeof script->jump_label);
  platform::CopyCp932(script->jump_label, sizeof script->jump_label, label);
  script->jump_request = 1;
  d->End(0);
}

void OpenList(platform::DialogProc proc, GuiScript* script) {
  const platform::DialogTemplate* t = FindDialogTemplate(kDialogVariableList);
  if (t) platform::DialogBox(*t, proc, reinterpret_cast<intptr_t>(script));
}

// OK and Cancel do the same in the lists, since there is nothing to confirm. Other commands return
// 0, meaning not handled.
intptr_t EndListDialog(Dialog* d, uintptr_t wparam) {
  int id = platform::LoWord(wparam);
  if (id == platform::IDOK || id == platform::IDCANCEL) {
    d->End(0);
    return 1;
  }
  return 0;
}

void PrepareList(Dialog* d) {
  d->Place();
  // A fixed-pitch font is needed for the space padding of the variable names to line up in
  // columns.
  d->SetListFont(kIdListBox118, platform::Sjis("ＭＳ ゴシック"), 16);
}

}  // namespace

intptr_t DebugWindowProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case platform::WM_INITDIALOG:
      // The script pointer arrives only with this message, so it is stored for the WM_COMMAND
      // messages that follow.
      d->SetUserData(reinterpret_cast<GuiScript*>(lparam));
      d->Place();
      ShowPageState(d, reinterpret_cast<GuiScript*>(lparam));
      return 1;
    case platform::WM_COMMAND: {
      auto* script = static_cast<GuiScript*>(d->UserData());
      switch (platform::LoWord(wparam)) {
        case kIdVarShow:
          ShowVariable(d);
          return 1;
        case kIdVarChange:
          ChangeVariable(d);
          return 1;
        case kIdJump:
          if (script) Jump(d, script);
          return 1;
        case kIdVarList:
          OpenList(VariableListDialogProc, script);
          return 1;
        case kIdSceneFlags:
          OpenList(SceneFlagListDialogProc, script);
          return 1;
        case platform::IDCANCEL:
          // The result -1 sets closing apart from a recorded jump, which ends the dialog with 0.
          d->End(-1);
          return 1;
        default:
          return 0;
      }
    }
    default:
      return 0;
  }
}

intptr_t VariableListDialogProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message == platform::WM_INITDIALOG) {
    PrepareList(d);
    for (ScriptVar* v = ScriptVariables.First(); v; v = v->Next()) {
      // A 32-bit number needs at most 11 characters and the NUL, so 16 bytes are enough.
      char value[16];
      std::snprintf(value, sizeof value, "%d", v->value);
      // Names are right-aligned to 8 bytes: "abc" gets five spaces in front. Longer names are not
      // cut and push the colon to the right.
      std::string line = v->name.size() < 8 ? std::string(8 - v->name.size(), ' ') : "";
      line += v->name + " : " + value;
      d->AddString(kIdListBox118, line);
    }
    return 1;
  }
  if (message == platform::WM_COMMAND) return EndListDialog(d, wparam);
  return 0;
}

intptr_t SceneFlagListDialogProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == platform::WM_INITDIALOG) {
    d->SetTitle(platform::Sjis("シーン再生フラグ一覧"));
    PrepareList(d);
    // Without a script the list simply stays empty.
    if (auto* script = reinterpret_cast<GuiScript*>(lparam))
      for (const std::string& label : script->scene_labels) d->AddString(kIdListBox118, label);
    return 1;
  }
  if (message == platform::WM_COMMAND) return EndListDialog(d, wparam);
  return 0;
}

void DebugWindow() {
  if (!CurrentGuiScript) return;
  const platform::DialogTemplate* t = FindDialogTemplate(kDialogDebug);
  if (t) platform::DialogBox(*t, DebugWindowProc, reinterpret_cast<intptr_t>(CurrentGuiScript));
}
