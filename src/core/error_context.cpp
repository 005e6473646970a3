/*
 * Keeps two pending error texts in a function-local static and turns a message id into its final
 * text. Failing code leaves its context through SetErrorContext, SetPendingErrorText or
 * SetPendingErrorTextArgs, and ComposeErrorText later uses it up. For 15060 it takes the first
 * text whole; for a context message it fills both texts into the table text and then clears them.
 * Runtime error ids take the C library's strerror text, except the not-a-regular-file case, which
 * has a table text of its own.
 */
#include "core/error_context.h"

#include <cstring>

#include "core/file_paths.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "platform/string_table.h"

namespace kq5 {

namespace {

constexpr int kPendingTextMessage = 15060;
constexpr int kFirstContextMessage = 15001;
constexpr int kLastContextMessage = 15051;
constexpr int kRuntimeErrorBase = 16000;
// Runtime error numbers that have a text of their own.
constexpr int kRuntimeErrorCount = 134;

// The texts wait here, beside the composer that takes them, until the next reported message.
PendingErrorTexts& Pending() {
    // Being a function-local static, it is built on first use, whatever order the program's other
    // statics start in.
    static PendingErrorTexts texts;
    return texts;
}

std::string TableText(int id) {
    const auto text = FindStringTableText(id);
    // An id with no table entry gives an empty text, so the composers that follow format an empty
    // template instead of failing.
    return text ? std::string(*text) : std::string();
}

}  // namespace

void SetErrorContext(std::string_view text, std::string_view modeText) {
    PendingErrorTexts& pending = Pending();
    pending.first.assign(text);
    pending.second.assign(modeText);
}

void SetPendingErrorText(std::string_view text) { Pending().first.assign(text); }

void SetPendingErrorTextArgs(int id, std::span<const MessageArg> args) {
    const std::string text = TableText(id);
    // When the table text opens with a two-character marker, the marker is cut off before
    // formatting. The prefix built for this id and marker is then put back in front of the
    // formatted text.
    const char marker = MessageMarker(text);
    std::string composed = FormatMessageArgs(marker ? std::string_view(text).substr(2) : std::string_view(text), args);
    if (marker) composed = LoadMessageTextPrefix(id, marker) + composed;
    Pending().first = std::move(composed);
}

void FreePendingErrorTexts() {
    PendingErrorTexts& pending = Pending();
    pending.first.clear();
    pending.second.clear();
}

const PendingErrorTexts& PendingErrors() { return Pending(); }

std::string ComposeErrorText(int id, std::span<const MessageArg> args) {
    PendingErrorTexts& pending = Pending();
    if (id == kPendingTextMessage) {
        // The first text is moved out and cleared, so a second 15060 in a row gets an empty text.
        // The second pending text is left as it is.
        std::string text = std::move(pending.first);
        pending.first.clear();
        return text;
    }
    if (id >= kFirstContextMessage && id <= kLastContextMessage) {
        // A caller that names its subject itself wins over a context left pending by some
        // earlier file open.
        std::string text;
        if (!args.empty()) {
            text = FormatMarkedText(TableText(id), args);
        } else {
            const MessageArgs context = MakeMessageArgs(pending.first, pending.second);
            text = FormatMarkedText(TableText(id), context);
        }
        // Both pending texts are cleared on either branch, even when the caller's own arguments
        // were used, so a stale context cannot reach a later message.
        FreePendingErrorTexts();
        return text;
    }
    // The bounds are strict: 16000 itself, and 16134 and above, fall through to the table text.
    // For example, 16013 shows RuntimeErrorText(13).
    if (id > kRuntimeErrorBase && id < kRuntimeErrorBase + kRuntimeErrorCount) {
        std::string text = StrPrintf("Error(%d) %s", id, RuntimeErrorText(id - kRuntimeErrorBase).c_str());
        if (id == 16001 || id == 16006 || id == 16011) {
            text += ' ';
            text += pending.first;
        }
        return text;
    }
    return FormatMarkedText(TableText(id), args);
}

std::string RuntimeErrorText(int error)
{
    constexpr int kMsgNotRegularFile = 13413;
    return error == kNotRegularFileError ? TableText(kMsgNotRegularFile) : std::string(std::strerror(error));
}

}  // namespace kq5
