#include "message_box_linux.h"

#include <gtk/gtk.h>

#include <bitset>
#include <cstdlib>
#include <string>

#include "link_turn_linux.h"
#include "message_box.h"
#include "platform.h"
#include "text.h"
#include "unicode.h"
// Last: Xlib defines common words (Status, Bool, None) as macros.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

// The parts of MessageBoxW's flags and results that the boxes read.
constexpr std::uint32_t kButtonsMask = 0x0F;  // MB_TYPEMASK
constexpr std::uint32_t kYesNo = 0x04;        // MB_YESNO
constexpr std::uint32_t kIconMask = 0xF0;     // MB_ICONMASK
constexpr int kAnswerOk = 1;                  // IDOK
constexpr int kAnswerNo = 7;                  // IDNO
// How often a box of the turn's holder looks whether a waiting run called it.
constexpr unsigned kCallPollMilliseconds = 200;

// The one box being shown: boxes are modal and this program shows one at a
// time, from one thread.
struct Guard {
    GtkWidget* window = nullptr;
    GtkWidget* yes = nullptr;
    GtkWidget* no = nullptr;
    GMainLoop* loop = nullptr;
    bool question = false;
    bool paused = false;
    int answer = 0;
    guint pauseTimer = 0;
    guint callTimer = 0;
    // Keys that went down while the box was paused, or auto-repeated into
    // it: none of them answers until it has been released.
    std::bitset<1024> held;
    turnfile::Stamp seen{};
};
Guard guard;

int turnFd = -1;
bool unseen = false;

enum class Display { unknown, open, none };
Display display = Display::unknown;

// True when GTK can show `text` as it is: no NUL character, which a C
// string would cut short (showing a part as if it were the whole), and
// nothing that is not UTF-8.
bool showsAsGiven(std::string_view text) {
    return text.find('\0') == std::string_view::npos &&
           g_utf8_validate_len(text.data(), static_cast<gsize>(text.size()), nullptr);
}

// What an OK box shows for a text GTK cannot show as it is, as the Windows
// box does: nothing for a text with a NUL character, U+FFFD for bytes that
// are not UTF-8.
std::string labelText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return {};
    g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    return valid;
}

// The box's text on standard error, for a run without a display. Line
// breaks stay; every other control or non-printable character is written
// as its escape, so the text cannot drive a terminal.
void writeToStandardError(std::string_view title, std::string_view text) {
    std::string out(title);
    out += ": ";
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(text, i);
        if (d.valid && d.cp == '\n')
            out += '\n';
        else
            appendQuoted(out, d, false);
        i += d.size;
    }
    out += '\n';
    writeStderr(out);
}

bool openDisplay() {
    if (display == Display::unknown) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool named = (x11 && *x11) || (wayland && *wayland);
        display = named && gtk_init_check(nullptr, nullptr) ? Display::open : Display::none;
    }
    return display == Display::open;
}

GdkRectangle workAreaOf(GdkMonitor* monitor) {
    GdkRectangle area{};
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// The monitor a centred new window goes to: the one under the pointer.
GdkMonitor* monitorForNewWindow(GdkDisplay* display) {
    // A display may have no seat (a headless compositor), a seat no pointer.
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return monitor;
    // Wayland may name no primary monitor.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    return primary ? primary : gdk_display_get_monitor(display, 0);
}

// The dialog, frame included, lies within its monitor's work area. Under
// Wayland a window does not know where it is, only its size counts there.
bool fitsItsMonitor() {
    GdkWindow* window = gtk_widget_get_window(guard.window);
    if (!window) return false;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    const GdkRectangle area =
        workAreaOf(gdk_display_get_monitor_at_window(gdk_window_get_display(window), window));
    if (frame.width > area.width || frame.height > area.height) return false;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gdk_window_get_display(window)))
        return frame.x >= area.x && frame.y >= area.y && frame.x + frame.width <= area.x + area.width &&
               frame.y + frame.height <= area.y + area.height;
#endif
    return true;
}

void finish(int answer) {
    guard.answer = answer;
    if (g_main_loop_is_running(guard.loop)) g_main_loop_quit(guard.loop);
}

void closeUnanswered() { finish(kAnswerDidNotFit); }

gboolean endPause(gpointer) {
    guard.pauseTimer = 0;
    if (!guard.paused) return G_SOURCE_REMOVE;
    // Moved or grown partly off the screen while paused: never answered.
    if (!fitsItsMonitor()) {
        closeUnanswered();
        return G_SOURCE_REMOVE;
    }
    guard.paused = false;
    // No first, with the focus on it, Yes last: by the time anything can
    // answer Yes, a key already goes to the default answer.
    gtk_widget_set_sensitive(guard.no, TRUE);
    gtk_widget_grab_focus(guard.no);
    gtk_widget_set_sensitive(guard.yes, TRUE);
    return G_SOURCE_REMOVE;
}

void startPause() {
    if (!guard.paused) {
        guard.paused = true;
        gtk_widget_set_sensitive(guard.yes, FALSE);
        gtk_widget_set_sensitive(guard.no, FALSE);
    }
    if (guard.pauseTimer) g_source_remove(guard.pauseTimer);
    guard.pauseTimer = g_timeout_add(linuxbox::kPauseMilliseconds, endPause, nullptr);
}

// A waiting run touched the lock file: in front again, perhaps under the
// user's typing, so a question pauses over.
gboolean pollCalls(gpointer) {
    if (turnFd < 0) return G_SOURCE_CONTINUE;
    if (turnfile::calledSince(turnFd, guard.seen)) {
        gtk_window_present(GTK_WINDOW(guard.window));
        gtk_window_set_urgency_hint(GTK_WINDOW(guard.window), TRUE);
        if (guard.question) startPause();
    }
    return G_SOURCE_CONTINUE;
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer) {
    // A box that the window manager did not give room for whole is never
    // answered.
    if (!fitsItsMonitor())
        closeUnanswered();
    // Paused since it was built, the question counts its second from when
    // it is on the screen.
    else if (guard.question)
        startPause();
    return FALSE;
}

void onResponse(GtkDialog*, int response, gpointer) {
    if (guard.paused) return;
    switch (response) {
        case GTK_RESPONSE_YES: finish(kAnswerYes); break;
        case GTK_RESPONSE_NO: finish(kAnswerNo); break;
        // Escape and the close button: a question's No, an OK box's OK.
        default: finish(guard.question ? kAnswerNo : kAnswerOk); break;
    }
}

// A close request (the window manager's close button, or the one the
// dialog draws itself under Wayland) has reached GtkDialog, which has told
// onResponse and would now destroy the window: only runBox destroys it,
// and a paused question stays up.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// Every event of the process passes here before GTK handles it: what a
// paused question must not take never reaches a widget, whichever widget
// it was meant for.
void filterEvent(GdkEvent* event, gpointer) {
    if (guard.window && guard.question) {
        switch (event->type) {
            case GDK_KEY_PRESS: {
                const guint16 key = event->key.hardware_keycode;
                if (guard.paused || (key < guard.held.size() && guard.held[key])) {
                    if (key < guard.held.size()) guard.held[key] = true;
                    return;
                }
                break;
            }
            case GDK_KEY_RELEASE: {
                const guint16 key = event->key.hardware_keycode;
                if (key < guard.held.size() && guard.held[key]) {
                    guard.held[key] = false;
                    return;
                }
                if (guard.paused) return;
                break;
            }
            case GDK_BUTTON_PRESS:
            case GDK_2BUTTON_PRESS:
            case GDK_3BUTTON_PRESS:
            case GDK_BUTTON_RELEASE:
            case GDK_TOUCH_BEGIN:
            case GDK_TOUCH_UPDATE:
            case GDK_TOUCH_END:
            case GDK_DELETE:
                if (guard.paused) return;
                break;
            default: break;
        }
    }
    gtk_main_do_event(event);
}

const char* iconFor(std::uint32_t flags) {
    // The freedesktop icon names of the three kinds of box.
    switch (flags & kIconMask) {
        case kBoxError & kIconMask: return "dialog-error";
        case kBoxQuestion & kIconMask: return "dialog-question";
        case kBoxInformation & kIconMask: return "dialog-information";
        default: return nullptr;
    }
}

// A plain label: no mnemonic, so no letter answers for the button. Only
// the default button may be the window's default, which Enter activates
// when the focus is on no button.
GtkWidget* button(const char* label, int response, bool isDefault) {
    GtkWidget* b = gtk_button_new_with_label(label);
    gtk_widget_set_can_default(b, isDefault);
    gtk_dialog_add_action_widget(GTK_DIALOG(guard.window), b, response);
    gtk_widget_show(b);
    return b;
}

int runBox(std::string_view title, std::string_view text, std::uint32_t flags) {
    static bool filtering = false;
    if (!filtering) gdk_event_handler_set(filterEvent, nullptr, nullptr);
    filtering = true;

    guard.question = (flags & kButtonsMask) == kYesNo;
    // A question is asked exactly as given or not at all: an answer to a
    // text other than the caller's would not be informed.
    if (guard.question && !showsAsGiven(text)) {
        guard = Guard{};
        return 0;
    }
    // The action widgets go below the text, never into a header bar where a
    // desktop's setting would put them.
    guard.window = GTK_WIDGET(g_object_new(GTK_TYPE_DIALOG, "use-header-bar", FALSE, nullptr));
    GtkWindow* window = GTK_WINDOW(guard.window);
    const std::string titleText = labelText(title);
    gtk_window_set_title(window, titleText.c_str());
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // What GtkMessageDialog is to a screen reader: an alert, read out whole
    // as it appears.
    atk_object_set_role(gtk_widget_get_accessible(guard.window), ATK_ROLE_ALERT);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    if (const char* icon = iconFor(flags)) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    // Plain text: no markup, no mnemonic; never wrapped nor shortened.
    const std::string shown = labelText(text);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), shown.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), FALSE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_NONE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_valign(label, GTK_ALIGN_START);

    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(guard.window))), row, TRUE, TRUE, 0);

    if (guard.question) {
        guard.no = button("No", GTK_RESPONSE_NO, true);
        guard.yes = button("Yes", GTK_RESPONSE_YES, false);
        gtk_dialog_set_default_response(GTK_DIALOG(guard.window), GTK_RESPONSE_NO);
    } else {
        GtkWidget* ok = button("OK", GTK_RESPONSE_OK, true);
        gtk_dialog_set_default_response(GTK_DIALOG(guard.window), GTK_RESPONSE_OK);
        gtk_widget_grab_focus(ok);
    }
    g_signal_connect(guard.window, "response", G_CALLBACK(onResponse), nullptr);
    g_signal_connect(guard.window, "map-event", G_CALLBACK(onMapped), nullptr);
    g_signal_connect(guard.window, "delete-event", G_CALLBACK(onDelete), nullptr);

    guard.loop = g_main_loop_new(nullptr, FALSE);
    gtk_widget_show_all(row);
    GtkRequisition size{};
    gtk_widget_get_preferred_size(guard.window, nullptr, &size);
    const GdkRectangle area = workAreaOf(monitorForNewWindow(gtk_widget_get_display(guard.window)));
    // A box too large for the screen is never shown at all.
    if (size.width > area.width || size.height > area.height) {
        guard.answer = kAnswerDidNotFit;
    } else {
        if (guard.question) startPause();
        if (turnFd >= 0) {
            turnfile::boxShown(turnFd, guard.seen);
            guard.callTimer = g_timeout_add(kCallPollMilliseconds, pollCalls, nullptr);
        }
        gtk_window_present(window);
        g_main_loop_run(guard.loop);
        if (turnFd >= 0) turnfile::boxClosed(turnFd);
    }

    if (guard.pauseTimer) g_source_remove(guard.pauseTimer);
    if (guard.callTimer) g_source_remove(guard.callTimer);
    const int answer = guard.answer;
    gtk_widget_destroy(guard.window);
    g_main_loop_unref(guard.loop);
    guard = Guard{};
    // The box is gone from the screen before whatever follows its answer.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return answer;
}

}  // namespace

namespace linuxbox {

bool questionUnseen() { return unseen; }

void markBoxesHoldingTheTurn(int lockFd) { turnFd = lockFd; }

}  // namespace linuxbox

int showMessageBox(std::string_view title, std::string_view text, std::uint32_t flags) {
    if (!openDisplay()) {
        writeToStandardError(title, text);
        if ((flags & kButtonsMask) == kYesNo) unseen = true;
        return 0;
    }
    return runBox(title, text, flags);
}

Answer ask(std::string_view question) {
    const int answer = showMessageBox(kBoxTitle, question, kBoxQuestion);
    return answer == kAnswerYes ? Answer::yes : answer == kAnswerDidNotFit ? Answer::didNotFit : Answer::no;
}
