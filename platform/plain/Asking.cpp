/*
 * Chooses the answer a message box falls back on, from its set of buttons alone.
 */
#include "platform/plain/Asking.h"

namespace kvr::plain {

// Sets not named below, which all hold a Cancel button, fall back on Cancel.
MsgResult wayOut(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    default: return MsgResult::Cancel;
    }
}

std::optional<MsgResult> escapeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
    case MsgButtons::YesCancelAbortRetry: return MsgResult::Cancel;
    case MsgButtons::YesNo:
    case MsgButtons::AbortRetryIgnore: break;
    }
    // A Yes/No or Abort/Retry/Ignore box gets no answer from Esc or closing.
    return std::nullopt;
}

} // namespace kvr::plain
