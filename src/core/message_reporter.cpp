/*
 * Turns a message spec and its arguments into one shown report. ReadSpec hands out the arguments
 * letter by letter into a SpecArguments. ReportMessageArgs then chooses the owner record and
 * either formats a direct F format itself or lets ComposeMessageText load and format the
 * string-table text. ComposeAround adds the caption, style, beep and the Part, Text, File and M
 * lines. ShowMessage keeps the last error text, sends the report to the batch log or to the box,
 * and clears the pending key states. The window, part, scope, sound, box and location hooks come
 * from the MessageReporterServices singleton, and each empty hook is skipped.
 */
#include "core/message_reporter.h"

#include <cstdlib>
#include <optional>

#include "core/batch_log.h"
#include "core/error_context.h"
#include "core/char_classes.h"
#include "core/format.h"
#include "platform/string_table.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/win_messages.h"

namespace kq5 {

namespace {

// An id meaning "none given". ComposeMessageText then takes the message from context.body instead
// of the string table.
constexpr int kNoMessageId = -1;
constexpr int kProductNameText = 5351;

const MessageReporterServicesState& Services() { return MessageReporterServices(); }

// Null when no frameRecord service is installed. The box then has no owner record.
WindowRecord* FrameOwner() {
    const auto& frame = Services().frameRecord;
    return frame ? frame() : nullptr;
}

// For these ids ReportMessageArgs returns 0 before it makes a dialog record or builds any text. A
// spec without E keeps id -1, which is not silent.
bool IsSilentId(int id) { return id == 0 || id == kMsgAlreadyReported || id == kMsgStoppedByUser; }

void CutTo(std::string& text, std::size_t size) {
    if (text.size() > size) text.resize(size);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A text of the form "Error(<id>)... text" or "Warning(<id>)... text" carries its own id: the
// id is taken and the text becomes a marked one.
void TakeEmbeddedId(std::string& message, int& id) {
    // Example: "Error(10842)... Node x" gives id 10842 and the message "%ENode x". The dots and
    // blanks after ')' are skipped, and ComposeAround later strips the "%E". Without a ')' nothing
    // changes, and a non-numeric id reads as 0.
    char marker = 0;
    std::size_t open = 0;
    if (StartsWithNoCase(message, "Error(")) {
        marker = 'E';
        open = 6;
    } else if (StartsWithNoCase(message, "Warning(")) {
        marker = 'W';
        open = 8;
    }
    if (!marker) return;
    const std::size_t close = message.find(')', open);
    if (close == std::string::npos) return;
    id = std::atoi(message.substr(open, close - open).c_str());
    std::size_t rest = close + 1;
    while (rest < message.size() && (message[rest] == '.' || message[rest] == ' ')) ++rest;
    message = std::string("%") + marker + message.substr(rest);
}

// "<value>" or its first 60 characters and "...".
std::string ShownValue(std::string_view value) {
    // A value longer than kContextValueShown is cut to its first 60 characters followed by "...".
    if (value.size() <= kContextValueShown) return std::string(value);
    return std::string(value.substr(0, kContextValueShown)) + "...";
}

// Everything the letters of a spec took.
struct SpecArguments {
    WindowRecord* owner = nullptr;
    win::HWND dialog = nullptr;
    int id = kNoMessageId;
    std::optional<std::string> format;
    // -1 means no scope. L, N and T all write it, so the last of them in the spec wins.
    int scope = -1;
    const SchematicItem* part = nullptr;
    const CircuitTextObject* line = nullptr;
    std::optional<std::string> text;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::optional<std::string> caption;
    std::optional<unsigned> style;
    // The arguments left after every letter has taken its own, used as placeholders.
    std::span<const MessageArg> placeholders;
};

template <class T>
T ArgOr(const MessageArg* arg, T fallback) {
    // A missing argument, or one holding another variant alternative, gives the fallback.
    if (!arg) return fallback;
    if (const auto* v = std::get_if<T>(&arg->value)) return *v;
    return fallback;
}

std::optional<std::string> TextArg(const MessageArg* arg) {
    if (arg && arg->Text()) return *arg->Text();
    return std::nullopt;
}

std::optional<long long> IntegerArg(const MessageArg* arg) {
    long long v = 0;
    if (arg && arg->Integer(v)) return v;
    return std::nullopt;
}

// Each letter takes the next argument whatever its type; an argument of the wrong type counts as
// not given.
SpecArguments ReadSpec(std::string_view spec, std::span<const MessageArg> args) {
    SpecArguments out;
    std::size_t next = 0;
    // Once the arguments run out, take returns null and every remaining letter gets its default.
    auto take = [&]() -> const MessageArg* { return next < args.size() ? &args[next++] : nullptr; };
    for (char letter : spec) {
        switch (letter) {
            case 'W': out.owner = ArgOr<WindowRecord*>(take(), nullptr); break;
            case 'D': out.dialog = ArgOr<win::HWND>(take(), nullptr); break;
            // Example: "WNE" with record, item, 10842, nodeName. W takes the record, N the item
            // and its scope, E the id 10842, and nodeName is left as a placeholder.
            case 'E': out.id = static_cast<int>(IntegerArg(take()).value_or(kNoMessageId)); break;
            case 'F': out.format = TextArg(take()); break;
            case 'L': out.scope = static_cast<int>(IntegerArg(take()).value_or(-1)); break;
            case 'N':
                out.part = ArgOr<const SchematicItem*>(take(), nullptr);
                if (out.part && Services().partScope) out.scope = Services().partScope(out.part);
                break;
            case 'T':
                out.line = ArgOr<const CircuitTextObject*>(take(), nullptr);
                if (out.line) {
                    if (Services().lineScope) out.scope = Services().lineScope(out.line);
                    // A T line also fills the Text line, unless a later t letter replaces it.
                    out.text = Services().lineText ? Services().lineText(out.line) : std::string();
                }
                break;
            case 't': out.text = TextArg(take()); break;
            case 'M': {
                std::optional<std::string> label = TextArg(take());
                std::optional<std::string> value = TextArg(take());
                // Both arguments are taken even past the tenth pair, so the placeholders after
                // them stay in place. Only the pair itself is dropped.
                if (out.pairs.size() < kMessageContextPairsMax)
                    out.pairs.emplace_back(label.value_or(std::string()), value.value_or(std::string()));
                break;
            }
            case 'B': out.caption = TextArg(take()); break;
            case 'S':
                if (auto style = IntegerArg(take())) out.style = static_cast<unsigned>(*style);
                break;
            default: break;
        }
    }
    out.placeholders = args.subspan(std::min(next, args.size()));
    return out;
}

// Builds caption, style, beep and body around a message that is already final text.
void ComposeAround(MessageContext& context, std::string message, int id, const SchematicItem* part,
                   const std::string* text, int scope) {
    // An id embedded in the text overrides the id passed in, so caption and messageId show the
    // embedded one.
    TakeEmbeddedId(message, id);
    context.style = 0;
    context.beepType = 0;
    context.messageId = id;
    context.caption.clear();
    switch (MessageMarker(message)) {
        case 'E':
            context.caption = StrPrintf("Error %d", id);
            context.style = kErrorStyle;
            message.erase(0, 2);
            break;
        case 'W':
            context.caption = StrPrintf("Warning %d", id);
            context.style = kWarningStyle;
            message.erase(0, 2);
            break;
        default: break;
    }
    // The beep is derived from the icon bits of the style, with the stop-icon bit tested first.
    if (context.style & win::MB_ICONHAND) {
        context.beepType = win::MB_ICONHAND;
    } else if (context.style & win::MB_ICONQUESTION) {
        context.beepType = win::MB_ICONEXCLAMATION;
    }
    // The message is cut to one byte under the body limit before the context lines are added. The
    // whole body is cut again at the end.
    CutTo(message, kMessageTextMax);

    const std::optional<MessageScope> scopeEntry =
        Services().findScope ? Services().findScope(scope) : std::nullopt;
    std::string body = std::move(message);
    const std::optional<std::string> partName =
        part && Services().partName ? Services().partName(part) : std::nullopt;
    // A Part line takes precedence over a Text line. Example: scope path "X1" and part "R3" give
    // "Part:\tX1.R3". With neither a part nor a text, only a newline is added.
    if (partName) {
        body += "\n\nPart:\t";
        if (scopeEntry && !scopeEntry->path.empty()) {
            body += scopeEntry->path;
            body += '.';
        }
        body += *partName;
    } else if (text) {
        body += "\n\nText:\t";
        body += ShownValue(*text);
    } else {
        body += '\n';
    }
    // The File line appears only when findScope returns a scope for the index.
    if (scopeEntry) {
        body += "\nFile:\t";
        body += scopeEntry->fileName;
    }
    for (const auto& [label, value] : context.contextPairs) {
        body += '\n';
        body += label;
        body += '\t';
        body += ShownValue(value);
    }
    CutTo(body, kMessageBodyMax);
    context.body = std::move(body);
}

// The temporary owner record of a dialog, freed when the report ends.
class DialogOwner {
  public:
    // The record is only held for the length of the report. The destructor hands it to
    // freeDialogRecord when the DialogOwner leaves scope.
    explicit DialogOwner(win::HWND dialog) {
        // Not attached to the dialog: the dialog keeps whatever record it has of its own.
        if (dialog && Services().newDialogRecord) record_ = Services().newDialogRecord(dialog);
    }
    ~DialogOwner() {
        if (record_ && Services().freeDialogRecord) Services().freeDialogRecord(record_);
    }
    DialogOwner(const DialogOwner&) = delete;
    DialogOwner& operator=(const DialogOwner&) = delete;
    WindowRecord* Record() const { return record_; }

  private:
    WindowRecord* record_ = nullptr;
};

}  // namespace

void ComposeMessageText(MessageContext& context, int id, const SchematicItem* part, const std::string* text,
                        int scope, std::span<const MessageArg> placeholders) {
    // Keeps an owner the caller set, and falls back to the frame's record only when none was set.
    if (!context.owner) context.owner = FrameOwner();
    std::string message = id != kNoMessageId ? ComposeErrorText(id, placeholders) : context.body;
    ComposeAround(context, std::move(message), id, part, text, scope);
}

int ReportMessageArgs(std::string_view spec, std::span<const MessageArg> args) {
    SpecArguments given = ReadSpec(spec, args);
    // Checked before DialogOwner is made, so a silent report never creates a dialog record.
    if (IsSilentId(given.id)) return 0;
    DialogOwner dialogOwner(given.dialog);

    MessageContext context;
    const auto& isLive = Services().isLiveRecord;
    // A W owner is used only while isLiveRecord confirms it. Without that service it is ignored.
    // The dialog record and then the frame's record are the fallbacks, in that order.
    context.owner = given.owner && isLive && isLive(given.owner) ? given.owner : nullptr;
    if (!context.owner) context.owner = dialogOwner.Record();
    if (!context.owner) context.owner = FrameOwner();
    context.contextPairs = std::move(given.pairs);

    const std::string* text = given.text ? &*given.text : nullptr;
    if (given.format) {
        // The format is the whole message; it is formatted here once and never again.
        std::string message = FormatMarkedText(*given.format, given.placeholders);
        CutTo(message, kMessageBodyMax);
        ComposeAround(context, std::move(message), given.id, given.part, text, given.scope);
    } else {
        ComposeMessageText(context, given.id, given.part, text, given.scope, given.placeholders);
    }
    // An S style replaces the style the message's kind gave. The beep type was already chosen from
    // the kind's style.
    if (given.style) context.style = *given.style;
    // The product name becomes the caption only when the text had no error or warning marker. A B
    // caption still replaces it, with a limit one byte shorter.
    if (context.caption.empty()) {
        context.caption = LoadResString(kProductNameText);
        CutTo(context.caption, kProductCaptionMax);
    }
    if (given.caption) {
        context.caption = *given.caption;
        CutTo(context.caption, kMessageCaptionMax);
    }

    const int button = ShowMessage(context);

    // Tested on the final caption, so questions and notices also show a location, and a B caption
    // starting "Warning" suppresses it. A line is shown only without a part. Otherwise
    // showPartLocation runs, even with a null part.
    if (!StartsWithNoCase(context.caption, "Warning")) {
        if (given.line && !given.part) {
            if (Services().showLineLocation) Services().showLineLocation(given.line);
        } else if (Services().showPartLocation) {
            Services().showPartLocation(given.part);
        }
    }
    return button;
}

namespace {
// Shared by every report. It holds the last error until another error caption replaces it.
std::string& LastErrorText() {
    static std::string text;
    return text;
}
}  // namespace

const std::string& LastErrorMessageText() { return LastErrorText(); }

int ShowMessage(const MessageContext& context) {
    // Only a case-sensitive "Error" caption prefix counts. Example: body "Bad node.\n\nPart:\tR3"
    // is stored as "Bad node. Part:\tR3", because runs of line breaks become one blank and
    // trailing blanks and dots are removed.
    if (context.caption.rfind("Error", 0) == 0) {
        std::string& last = LastErrorText();
        last.clear();
        for (char c : context.body) {
            if (c == '\n' || c == '\r') {
                if (!last.empty() && last.back() != ' ') last += ' ';
            } else {
                last += c;
            }
        }
        while (!last.empty() && (last.back() == ' ' || last.back() == '.')) last.pop_back();
    }
    // With a batch log open, the report is logged and no beep or box follows. The caller sees 0,
    // the same value a silent id returns.
    if (BatchErrorLogOpen()) {
        if (const auto& log = MessageLog().logBatchError) log(context.owner, context.caption, context.body);
        return 0;
    }
    if (context.beepType && Services().soundOn && Services().soundOn()) win::MessageBeep(context.beepType);
    // Without a showBox service, a plain MessageBox with no owner window shows the report.
    const int answer = Services().showBox ? Services().showBox(context)
                                          : win::MessageBox(nullptr, context.body.c_str(), context.caption.c_str(), context.style);
    // The keys pressed while the box was up were the box's: an Esc that answered it, or a P
    // typed at it, is not read again by the run or build that asked (as a stop, or a pause).
    win::GetAsyncKeyState(win::VK_ESCAPE);
    win::GetAsyncKeyState('P');
    win::GetAsyncKeyState(win::VK_PAUSE);
    return answer;
}

MessageReporterServicesState& MessageReporterServices() {
    // A function-local static, created on first use and shared by every caller, including the
    // installer of the services.
    static MessageReporterServicesState services;
    return services;
}

std::string LoadMessageTextPrefix(int id, char marker) {
    // Any marker other than 'W' gives the Error form.
    return StrPrintf(marker == 'W' ? "Warning(%d)..." : "Error(%d)...", id);
}

std::string LoadMessageText(int id) {
    std::string text = LoadResString(id);
    // Example: id 123 stored as "%WValue clipped" loads as "Warning(123)...Value clipped".
    // TakeEmbeddedId turns that back into id 123 and a "%W" text.
    if (const char marker = MessageMarker(text)) return LoadMessageTextPrefix(id, marker) + text.substr(2);
    return text;
}

std::string LoadResString(int id) {
    // An id missing from the string table yields an empty string.
    const auto text = FindStringTableText(id);
    return text ? std::string(*text) : std::string();
}

}  // namespace kq5
