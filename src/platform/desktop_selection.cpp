/*
 * Offers data on the X11 CLIPBOARD selection through a second display connection served by a
 * detached thread. OfferOnDesktopClipboard starts that server once, replaces its forms under the
 * mutex, sets the claim flag and writes a byte to a pipe. Woken by that pipe, the thread takes
 * ownership of CLIPBOARD. It answers other clients' requests from the same forms, either with the
 * TARGETS list or with the bytes of the matching form. Losing ownership discards the forms unless
 * a newer claim is still pending.
 */
#include "platform/desktop_selection.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>
#include <thread>

namespace win {

namespace {

// libX11 is opened at run time, as SDL2 is: a batch run never loads it.
struct XLibrary {
    decltype(&XOpenDisplay) OpenDisplay = nullptr;
    decltype(&XInternAtom) InternAtom = nullptr;
    decltype(&XDefaultRootWindow) DefaultRootWindowOf = nullptr;
    decltype(&XCreateSimpleWindow) CreateSimpleWindow = nullptr;
    decltype(&XSetSelectionOwner) SetSelectionOwner = nullptr;
    decltype(&XConnectionNumber) ConnectionNumberOf = nullptr;
    decltype(&XPending) Pending = nullptr;
    decltype(&XNextEvent) NextEvent = nullptr;
    decltype(&XChangeProperty) ChangeProperty = nullptr;
    decltype(&XSendEvent) SendEvent = nullptr;
    decltype(&XFlush) Flush = nullptr;
    decltype(&XMaxRequestSize) MaxRequestSize = nullptr;
    decltype(&XExtendedMaxRequestSize) ExtendedMaxRequestSize = nullptr;
};

// Returns false when libX11 cannot be opened or any symbol is missing; every slot is still tried,
// so after a partial load some slots are null.
bool LoadXLibrary(XLibrary& x)
{
    void* handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return false;
    bool complete = true;
    // Casts dlsym's void* to the exact function-pointer type of the slot passed in, deduced from
    // the reference.
    auto take = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        complete = complete && slot != nullptr;
    };
    take(x.OpenDisplay, "XOpenDisplay");
    take(x.InternAtom, "XInternAtom");
    take(x.DefaultRootWindowOf, "XDefaultRootWindow");
    take(x.CreateSimpleWindow, "XCreateSimpleWindow");
    take(x.SetSelectionOwner, "XSetSelectionOwner");
    take(x.ConnectionNumberOf, "XConnectionNumber");
    take(x.Pending, "XPending");
    take(x.NextEvent, "XNextEvent");
    take(x.ChangeProperty, "XChangeProperty");
    take(x.SendEvent, "XSendEvent");
    take(x.Flush, "XFlush");
    take(x.MaxRequestSize, "XMaxRequestSize");
    take(x.ExtendedMaxRequestSize, "XExtendedMaxRequestSize");
    return complete;
}

// One connection of its own, served by one thread of its own: other programs ask for the data
// whenever they like, also while the program's thread is busy with a long run.
struct SelectionServer {
    XLibrary x;
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0;
    Atom targets = 0;
    Atom utf8 = 0;
    Atom text = 0;
    Atom plainUtf8 = 0;
    Atom plain = 0;
    // Pipe whose write end each offer writes to and whose read end the serving thread polls, so a
    // new offer interrupts its wait on the X connection.
    int wake[2] = {-1, -1};

    // Guards forms and claim, which both threads touch; each offer sets claim and the thread
    // clears it once it has asked for ownership.
    std::mutex lock;
    std::vector<DesktopForm> forms;
    bool claim = false;
};

// Called with lock held. Forms are tried in order, and the first one that matches wins: it must
// either intern to the target or, for a text target, have a mime type starting with text/plain.
// E.g. forms image/png then text/plain;charset=utf-8 asked for UTF8_STRING give the second. Each
// call interns every form's type anew.
const DesktopForm* FormFor(SelectionServer& s, Atom target)
{
    const bool textTarget = target == s.utf8 || target == s.text || target == XA_STRING || target == s.plainUtf8 ||
                            target == s.plain;
    for (const DesktopForm& form : s.forms) {
        const Atom atom = s.x.InternAtom(s.display, form.mime.c_str(), False);
        if (atom == target) return &form;
        if (textTarget && form.mime.rfind("text/plain", 0) == 0) return &form;
    }
    return nullptr;
}

// A reply goes out for every request; its property stays None, telling the requestor the
// conversion was refused, unless a branch below stores data.
void Answer(SelectionServer& s, const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Clients of the oldest conventions name no property: the target is used for it.
    const Atom property = request.property != None ? request.property : request.target;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The list starts with TARGETS itself, then each form's type, then UTF8_STRING, TEXT and
        // STRING when some form is text/plain.
        if (request.selection == s.clipboard && request.target == s.targets) {
            std::vector<Atom> atoms{s.targets};
            bool hasText = false;
            for (const DesktopForm& form : s.forms) {
                atoms.push_back(s.x.InternAtom(s.display, form.mime.c_str(), False));
                hasText = hasText || form.mime.rfind("text/plain", 0) == 0;
            }
            if (hasText) atoms.insert(atoms.end(), {s.utf8, s.text, XA_STRING});
            s.x.ChangeProperty(s.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                               reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            reply.xselection.property = property;
        } else if (request.selection == s.clipboard) {
            // Data larger than one request would need the incremental protocol: refused instead.
            long units = s.x.ExtendedMaxRequestSize(s.display);
            if (units == 0) units = s.x.MaxRequestSize(s.display);
            const DesktopForm* form = FormFor(s, request.target);
            if (form != nullptr && static_cast<long>(form->bytes.size()) < units * 4 - 1024) {
                s.x.ChangeProperty(s.display, request.requestor, property, request.target, 8, PropModeReplace,
                                   reinterpret_cast<const unsigned char*>(form->bytes.data()),
                                   static_cast<int>(form->bytes.size()));
                reply.xselection.property = property;
            }
        }
    }
    s.x.SendEvent(s.display, request.requestor, False, 0, &reply);
    s.x.Flush(s.display);
}

void Serve(SelectionServer& s)
{
    for (;;) {
        pollfd fds[2] = {{s.x.ConnectionNumberOf(s.display), POLLIN, 0}, {s.wake[0], POLLIN, 0}};
        // Xlib may already hold read events that poll would not report, so poll runs only when
        // nothing is pending, and a failed poll is retried. When poll is skipped, revents stays 0
        // and the pipe is handled on a later pass.
        if (s.x.Pending(s.display) == 0 && poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            // Drains up to 64 queued bytes at once, so several offers made before the thread wakes
            // lead to one claim of the latest forms.
            char drained[64];
            (void)!read(s.wake[0], drained, sizeof drained);
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.claim) s.x.SetSelectionOwner(s.display, s.clipboard, s.window, CurrentTime);
            s.claim = false;
            s.x.Flush(s.display);
        }
        while (s.x.Pending(s.display) > 0) {
            XEvent event;
            s.x.NextEvent(s.display, &event);
            if (event.type == SelectionRequest) {
                Answer(s, event.xselectionrequest);
            } else if (event.type == SelectionClear && event.xselectionclear.selection == s.clipboard) {
                // Another program (or SDL, for text) has taken the clipboard.
                std::lock_guard<std::mutex> guard(s.lock);
                // The forms of a pending offer are kept, since the claim still to be made needs
                // them.
                if (!s.claim) s.forms.clear();
            }
        }
    }
}

// Every failure returns nullptr and the unique_ptr frees the half-made server; the pipe exists
// before the thread starts reading it.
SelectionServer* StartServer()
{
    auto s = std::make_unique<SelectionServer>();
    if (!LoadXLibrary(s->x)) return nullptr;
    s->display = s->x.OpenDisplay(nullptr);
    if (s->display == nullptr) return nullptr;
    s->window = s->x.CreateSimpleWindow(s->display, s->x.DefaultRootWindowOf(s->display), 0, 0, 1, 1, 0, 0, 0);
    s->clipboard = s->x.InternAtom(s->display, "CLIPBOARD", False);
    s->targets = s->x.InternAtom(s->display, "TARGETS", False);
    s->utf8 = s->x.InternAtom(s->display, "UTF8_STRING", False);
    s->text = s->x.InternAtom(s->display, "TEXT", False);
    s->plainUtf8 = s->x.InternAtom(s->display, "text/plain;charset=utf-8", False);
    s->plain = s->x.InternAtom(s->display, "text/plain", False);
    if (pipe(s->wake) != 0) return nullptr;
    s->x.Flush(s->display);
    SelectionServer* server = s.release();  // lives as long as the program
    std::thread([server] { Serve(*server); }).detach();
    return server;
}

}  // namespace

bool OfferOnDesktopClipboard(std::vector<DesktopForm> forms)
{
    // The static is set by the first call only, so a failed start is remembered and later calls
    // return false at once.
    static SelectionServer* const server = StartServer();
    if (server == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(server->lock);
        server->forms = std::move(forms);
        server->claim = true;
    }
    const char wake = 1;
    // True means only that the thread was woken; ownership is taken afterwards on that thread.
    return write(server->wake[1], &wake, 1) == 1;
}

}  // namespace win
