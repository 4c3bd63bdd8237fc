// Patcher windows as GTK windows: one GtkWindow with a drawing area per open window of the
// window layer, kept in step with it after everything that may open, close or change one.
// The area shows an image painted by window::paint at the view's size, so that the window's
// pixels are the snapshot's. Pointer, key, size and close events become the window layer's
// calls, under one dispatch that runs the deferred work after them.
#include "gtk/gui.h"

#include "box_layer/box_data.h"
#include "box_layer/box_paint.h"
#include "draw/graphics.h"
#include "gtk/file_chooser.h"
#include "gtk/menus.h"
#include "sched/realtime.h"
#include "window/window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace vyr::gtk {
namespace {

struct Shown {
    vyr_object* patcher = nullptr;
    uint64_t serial = 0;
    bool top = false;
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    bool resize_cursor = false; // the pointer shows sideways arrows
    window::FrameImage frame;   // the picture of the last frame
};

struct Screen {
    Host* host = nullptr;
    std::map<vyr_object*, std::unique_ptr<Shown>> shown;
    vyr_object* front = nullptr;
    uint64_t redraws = 0;
    bool force_paint = false;
    int depth = 0; // inside host code called from a GTK callback
    bool running = false;
    const RunOptions* options = nullptr;
    std::deque<std::string> lines; // standard input's lines that wait for the host
    GIOChannel* input = nullptr;   // standard input, with the watch that reads it
    guint input_watch = 0;
    bool in_lines = false;
};

Screen screen;

void catch_up();

// Runs host code for an event, then the deferred work it left, then brings the windows up to
// date (unless a dialog's loop runs inside other host code). All of it holds the host lock,
// which the scheduler thread takes to fire clocks: the lock is held for the event's delivery
// only, never while the loop waits.
template <typename F> void dispatch(F&& f) {
    // Input that arrives now.
    realtime::InputLock lock(*screen.host);
    ++screen.depth;
    f();
    screen.host->drain();
    --screen.depth;
    screen.force_paint = true;
    if (screen.depth == 0) catch_up();
}

long modifiers_of(guint state) {
    long m = 0;
    if (state & GDK_CONTROL_MASK) m |= window::key_command;
    if (state & GDK_SHIFT_MASK) m |= window::key_shift;
    if (state & GDK_MOD1_MASK) m |= window::key_alt;
    return m;
}

bool live(const Shown& s) {
    return object_is_live(s.patcher) && object_serial(s.patcher) == s.serial;
}

// Paints a window's view into the picture it keeps, under the host lock; false when the
// window has gone.
bool paint_view(Shown& s) {
    realtime::HostLock lock(*screen.host);
    if (!live(s)) return false;
    ++screen.depth;
    const bool painted = s.frame.paint(s.patcher);
    --screen.depth;
    return painted;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, Shown* s) {
    if (!paint_view(*s)) return TRUE;
    // What the paint itself asked to redraw is on the picture already.
    screen.redraws = box::redraw_requests();
    cairo_set_source_surface(cr, s->frame.surface(), 0, 0);
    cairo_rectangle(cr, 0, 0, s->frame.width(), s->frame.height());
    cairo_fill(cr);
    return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* e, Shown* s) {
    const vyr_pt pt{e->x, e->y};
    const long mods = modifiers_of(e->state);
    if (e->button == 3 && e->type == GDK_BUTTON_PRESS) {
        // The menu asks the window's boxes which commands they offer.
        realtime::InputLock lock(*screen.host);
        if (live(*s)) popup_context_menu(s->patcher, reinterpret_cast<GdkEvent*>(e));
        return TRUE;
    }
    if (e->button != 1) return TRUE;
    if (e->type == GDK_BUTTON_PRESS)
        dispatch([&] {
            if (live(*s)) window::mouse(s->patcher, window::MouseKind::down, pt, mods);
        });
    else if (e->type == GDK_2BUTTON_PRESS)
        dispatch([&] {
            if (live(*s)) window::double_click(s->patcher, pt);
        });
    return TRUE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* e, Shown* s) {
    if (e->button != 1) return TRUE;
    dispatch([&] {
        if (live(*s))
            window::mouse(s->patcher, window::MouseKind::up, {e->x, e->y}, modifiers_of(e->state));
    });
    return TRUE;
}

// The pointer's shape that the box under it asked for, as the window's view holds it.
void show_cursor(Shown& s) {
    if (!live(s) || !s.area) return;
    vyr_object* view = window::window_view(s.patcher);
    vyr_symbol* wanted = view ? object_attr_getsym(view, gensym("cursor")) : nullptr;
    const bool resize = wanted && std::string_view(wanted->s_name) == "resize_x";
    GdkWindow* w = gtk_widget_get_window(s.area);
    if (!w || resize == s.resize_cursor) return;
    s.resize_cursor = resize;
    GdkCursor* c =
        resize ? gdk_cursor_new_from_name(gdk_window_get_display(w), "ew-resize") : nullptr;
    gdk_window_set_cursor(w, c);
    if (c) g_object_unref(c);
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, Shown* s) {
    const auto kind =
        (e->state & GDK_BUTTON1_MASK) ? window::MouseKind::drag : window::MouseKind::move;
    // The cursor is shown before the windows catch up, which may close this one.
    dispatch([&] {
        if (!live(*s)) return;
        window::mouse(s->patcher, kind, {e->x, e->y}, modifiers_of(e->state));
        show_cursor(*s);
    });
    return TRUE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* e, Shown* s) {
    // A turn away from the user (up) is a positive increment, as the host's wheel events give.
    double dx = 0, dy = 0;
    switch (e->direction) {
    case GDK_SCROLL_UP:
        dy = 1;
        break;
    case GDK_SCROLL_DOWN:
        dy = -1;
        break;
    case GDK_SCROLL_LEFT:
        dx = 1;
        break;
    case GDK_SCROLL_RIGHT:
        dx = -1;
        break;
    case GDK_SCROLL_SMOOTH:
        dx = -e->delta_x;
        dy = -e->delta_y;
        break;
    }
    dispatch([&] {
        if (live(*s))
            window::mouse(s->patcher, window::MouseKind::wheel, {e->x, e->y},
                          modifiers_of(e->state), dx, dy);
    });
    return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* e, Shown* s) {
    window::Key k;
    if (const char* name = gdk_keyval_name(e->keyval)) k.name = name;
    if (gunichar c = gdk_keyval_to_unicode(e->keyval); c >= 0x20 && c != 0x7f) {
        char text[8] = {};
        g_unichar_to_utf8(c, text);
        k.text = text;
    }
    k.modifiers = modifiers_of(e->state);
    bool taken = false;
    dispatch([&] { taken = live(*s) && window::key(s->patcher, k); });
    // The menu bar's own keys (F10) still work where no one took the key.
    return taken ? TRUE : FALSE;
}

void on_size(GtkWidget*, GdkRectangle* a, Shown* s) {
    realtime::InputLock lock(*screen.host);
    if (!live(*s)) return;
    const std::optional<vyr_rect> r = window::window_rect(s->patcher);
    if (r && r->width == a->width && r->height == a->height) return;
    vyr_object* patcher = s->patcher;
    const GdkRectangle asked = *a;
    dispatch([&] { window::resize(patcher, asked.width, asked.height); });
    // Without a window manager nobody holds the window to its limits: it takes the size that
    // the view took. (The resize may have closed the window, and `s` with it.)
    auto still = screen.shown.find(patcher);
    if (still == screen.shown.end() || still->second.get() != s || s->top || !live(*s)) return;
    const std::optional<vyr_rect> now = window::window_rect(patcher);
    if (now && (now->width != asked.width || now->height != asked.height))
        gtk_window_resize(GTK_WINDOW(s->window), static_cast<int>(now->width),
                          static_cast<int>(now->height));
}

gboolean on_delete(GtkWidget*, GdkEvent*, Shown* s) {
    // The close button does what the window's own close does; the window goes in catch_up.
    // While host code waits in a dialog (a chooser's own loop), a box of this window may be
    // the one waiting: its window stays until the dialog is answered.
    if (screen.depth > 0) return TRUE;
    dispatch([&] {
        if (live(*s)) window::close(s->patcher);
    });
    return TRUE;
}

gboolean on_focus(GtkWidget*, GdkEvent*, Shown* s) {
    // The top patcher's window holds the application's menu: clicking it leaves the window
    // that the menu acts on in front.
    realtime::InputLock lock(*screen.host);
    if (live(*s) && !s->top) {
        window::bring_to_front(s->patcher);
        screen.front = s->patcher;
    }
    return FALSE;
}

std::unique_ptr<Shown> show(vyr_object* patcher, bool top) {
    auto s = std::make_unique<Shown>();
    s->patcher = patcher;
    s->serial = object_serial(patcher);
    s->top = top;
    s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(s->window);
    std::string title = window::window_title(patcher);
    if (title.empty()) title = top ? "vyr" : "Untitled";
    gtk_window_set_title(w, title.c_str());
    const vyr_rect place = window::window_defrect(patcher);
    const vyr_rect size = window::window_rect(patcher).value_or(place);
    s->area = gtk_drawing_area_new();
    gtk_widget_set_can_focus(s->area, TRUE);
    gtk_widget_add_events(s->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
    if (top) {
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* bar = make_menu_bar();
        gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), s->area, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(s->window), column);
        // The view keeps its size below the menu bar.
        gtk_widget_show_all(column);
        int bar_height = 0;
        gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
        gtk_window_set_default_size(w, static_cast<int>(size.width),
                                    static_cast<int>(size.height) + bar_height);
    } else {
        // The client area is the view, all of it: no menu bar inside.
        gtk_container_add(GTK_CONTAINER(s->window), s->area);
        gtk_window_set_default_size(w, static_cast<int>(size.width), static_cast<int>(size.height));
        const std::array<double, 4> limits = window::window_limits(patcher);
        GdkGeometry g{};
        g.min_width = static_cast<int>(limits[0]);
        g.min_height = static_cast<int>(limits[1]);
        g.max_width = static_cast<int>(std::min(limits[2], 30000.0));
        g.max_height = static_cast<int>(std::min(limits[3], 30000.0));
        gtk_window_set_geometry_hints(
            w, nullptr, &g, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    gtk_window_move(w, static_cast<int>(place.x), static_cast<int>(place.y));
    Shown* raw = s.get();
    g_signal_connect(s->area, "draw", G_CALLBACK(on_draw), raw);
    g_signal_connect(s->area, "button-press-event", G_CALLBACK(on_button_press), raw);
    g_signal_connect(s->area, "button-release-event", G_CALLBACK(on_button_release), raw);
    g_signal_connect(s->area, "motion-notify-event", G_CALLBACK(on_motion), raw);
    g_signal_connect(s->area, "scroll-event", G_CALLBACK(on_scroll), raw);
    g_signal_connect(s->area, "size-allocate", G_CALLBACK(on_size), raw);
    g_signal_connect(s->window, "key-press-event", G_CALLBACK(on_key), raw);
    g_signal_connect(s->window, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(s->window, "focus-in-event", G_CALLBACK(on_focus), raw);
    gtk_widget_show_all(s->window);
    return s;
}

// Shows the windows that opened, takes away those that closed, raises the one that came to
// the front and paints again what changed. The run ends with the top patcher's window.
void catch_up() {
    if (!screen.running) return;
    vyr_object* top = screen.host->top_patcher();
    const std::vector<vyr_object*> open = window::open_windows();
    for (auto it = screen.shown.begin(); it != screen.shown.end();) {
        Shown& s = *it->second;
        const bool still = live(s) && std::find(open.begin(), open.end(), s.patcher) != open.end();
        if (still) {
            ++it;
            continue;
        }
        const bool was_top = s.top;
        gtk_widget_destroy(s.window);
        it = screen.shown.erase(it);
        if (was_top) {
            screen.running = false;
            gtk_main_quit();
            return;
        }
    }
    for (vyr_object* p : open)
        if (!screen.shown.count(p)) screen.shown[p] = show(p, p == top);
    vyr_object* front = open.empty() ? nullptr : open.front();
    if (front && front != screen.front) {
        screen.front = front;
        if (auto it = screen.shown.find(front); it != screen.shown.end())
            gtk_window_present(GTK_WINDOW(it->second->window));
    }
    if (screen.force_paint || box::redraw_requests() != screen.redraws) {
        screen.force_paint = false;
        screen.redraws = box::redraw_requests();
        for (auto& [p, s] : screen.shown)
            gtk_widget_queue_draw(s->area);
    }
}

// Clocks on the scheduler thread change what boxes show (and may open windows): each frame
// the windows catch up with what they asked for.
constexpr guint frame_ms = 16;

gboolean on_frame(gpointer) {
    if (screen.depth == 0) {
        realtime::HostLock lock(*screen.host);
        catch_up();
    }
    return G_SOURCE_CONTINUE;
}

// Deferred work queued by the scheduler thread runs on the main loop; one wake-up waits at a
// time.
std::atomic<bool> wakeup_pending{false};

gboolean on_deferred(gpointer) {
    wakeup_pending = false;
    if (screen.depth > 0) return G_SOURCE_REMOVE; // the host code that runs takes it after
    dispatch([] {});
    return G_SOURCE_REMOVE;
}

void wake_main() {
    if (!wakeup_pending.exchange(true)) g_idle_add(on_deferred, nullptr);
}

void stop_running() {
    if (!screen.running) return;
    screen.running = false;
    gtk_main_quit();
}

// Lines that came while host code ran (a dialog's loop) wait until it is done.
void run_lines() {
    // The events handled before a line may bring the next line: it waits for this one.
    if (screen.in_lines) return;
    screen.in_lines = true;
    while (screen.running && screen.depth == 0 && !screen.lines.empty()) {
        const std::string line = std::move(screen.lines.front());
        screen.lines.pop_front();
        // What the user did just before the line is taken first (a test's clicks, then its
        // question): the server's events up to now are handled before the line runs.
        gdk_display_sync(gdk_display_get_default());
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (!screen.running) break;
        bool go_on = true;
        dispatch([&] { go_on = screen.options->line(line); });
        if (!go_on) stop_running();
    }
    screen.in_lines = false;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && text) {
        std::string line(text, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        screen.lines.push_back(std::move(line));
    }
    g_free(text);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        // The end of the input is not the end of the run: the windows stay until closed.
        screen.input = nullptr;
        screen.input_watch = 0;
        g_io_channel_unref(channel);
        run_lines();
        return G_SOURCE_REMOVE;
    }
    run_lines();
    return G_SOURCE_CONTINUE;
}

} // namespace

void menu_dispatch(vyr_object* patcher, const std::string& command) {
    dispatch([&] {
        vyr_object* target = patcher ? patcher : window::menu_target();
        if (!target) return;
        if (std::string error = window::choose_command(target, command); !error.empty())
            object_error(target, "%s", error.c_str());
    });
}

void quit_from_menu() {
    stop_running();
}

std::string open_display() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "cannot show windows: DISPLAY is not set";
    if (!gtk_init_check(nullptr, nullptr))
        return std::string("cannot show windows: cannot open the display '") + name + "'";
    draw::keep_drawing_caches();
    install_file_chooser();
    return "";
}

void run(Host& host, const RunOptions& options) {
    screen.host = &host;
    screen.options = &options;
    screen.running = true;
    window::open_to_fit(host.top_patcher());
    if (options.read_stdin && options.line) {
        screen.input = g_io_channel_unix_new(STDIN_FILENO);
        screen.input_watch =
            g_io_add_watch(screen.input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                           on_input, nullptr);
    }
    catch_up();
    // Clocks run in real time on the scheduler thread while the windows are shown.
    const bool was_realtime = realtime::running(host);
    if (!was_realtime) realtime::start(host);
    realtime::set_main_wakeup(host, wake_main);
    const guint frames = g_timeout_add(frame_ms, on_frame, nullptr);
    if (screen.running) {
        realtime::Unlocked idle(host);
        gtk_main();
    }
    g_source_remove(frames);
    realtime::set_main_wakeup(host, {});
    if (!was_realtime) realtime::stop(host);
    // The watch goes first: nothing reads standard input after the run.
    if (screen.input_watch) g_source_remove(screen.input_watch);
    if (screen.input) g_io_channel_unref(screen.input);
    screen.input_watch = 0;
    screen.input = nullptr;
    for (auto& [p, s] : screen.shown)
        gtk_widget_destroy(s->window);
    screen.shown.clear();
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    screen = Screen{};
}

} // namespace vyr::gtk

const vyr::gtk::Room* vyr_gtk_room() {
    static const vyr::gtk::Room room{vyr::gtk::open_display, vyr::gtk::run};
    return &room;
}
