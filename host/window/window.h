// Patcher windows, headless: a patcher shows a window once it receives "front". The window has
// one view (the patcher's first view) of class "patcherview", with the attributes "owner" (the
// object its edit commands go to) and "rect" (its place and size in the window; each change is
// announced to its listeners). The host keeps the open windows in front-to-back order; the
// vyr command acts on the front one as a user would: painting it, moving the pointer over its
// boxes, resizing it, typing into a box, choosing an edit command, closing it.
//
// Window coordinates are the view's: the view shows the patcher from its top left corner.
// Boxes are stacked in creation order, the first made in front; hit-testing takes the front-most
// box under the pointer that answers clicks (a box whose "ignoreclick" is set lets the pointer
// through). Main thread only.
#pragma once

#include "box_layer/box_data.h"
#include "runtime.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// cairo's context and surface, as cairo.h declares them (users of this header need not see
// cairo).
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vyr::window {

// Adds the window's attributes and messages to the patcher class and registers the view
// class. Runs once per process; later calls do nothing.
void install();

// The patcher of the front window of the current host, or null when no window is open.
vyr_object* front_window();
// The patchers of the open windows, front first.
std::vector<vyr_object*> open_windows();
// Brings an open window to the front (the user clicked it).
void bring_to_front(vyr_object* patcher);
// Opens the patcher's window at a size that shows all its boxes (a top patcher shown on
// screen); an open window only comes to the front.
void open_to_fit(vyr_object* patcher);
// The view of a patcher's open window, or null.
vyr_object* window_view(vyr_object* patcher);

// The pointer's kinds are the box layer's (a window takes all but enter and leave).
using box::mouse_kind_named;
using box::MouseKind;

// Paints the window as it looks now onto `cr`, the view's top left at the origin: the
// background, the boxes at their places, the patch cords, the text being typed.
void paint(vyr_object* patcher, cairo_t* cr);
// A window's picture kept from one frame to the next, as the window on screen paints it: a
// frame paints into the memory the frames before it used (only a frame larger than all of
// them takes new memory, with room to grow). Its pixels are those a snapshot of the window
// shows.
class FrameImage {
  public:
    FrameImage() = default;
    ~FrameImage();
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;
    // Paints the window as it looks now; false when it is not open or no image can be made.
    bool paint(vyr_object* patcher);
    // The last frame's picture, and its size.
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    cairo_surface_t* memory_ = nullptr;  // the pixels, room for frames up to its size
    cairo_surface_t* surface_ = nullptr; // the frame's size over them
    int width_ = 0, height_ = 0;
};
// The window's size (its view's), or nothing when it is not open.
std::optional<vyr_rect> window_rect(vyr_object* patcher);
// The place and size the window was asked to open at (its "defrect").
vyr_rect window_defrect(vyr_object* patcher);
// The window's limits: minimum width and height, maximum width and height.
std::array<double, 4> window_limits(vyr_object* patcher);
// The window's title ("" when it was given none).
std::string window_title(vyr_object* patcher);

// Each returns "" or the error text.
std::string snapshot(vyr_object* patcher, const std::string& path);
// Modifier key bits of pointer and key events.
inline constexpr long key_command = 1; // Ctrl on this system
inline constexpr long key_shift = 2;
inline constexpr long key_alt = 8;

// A pointer event at (x, y) in the window. Moving the pointer onto a box sends it "mouseenter"
// (and "mouseleave" to the box it left); while a button is down, drags and the release go to
// the box that took the press.
std::string mouse(vyr_object* patcher, MouseKind kind, vyr_pt pt, long modifiers, double dx = 0,
                  double dy = 0);
// The double click itself, after the second press and release went by mouse(): the box under
// the pointer that took the press is sent "dblclick".
void double_click(vyr_object* patcher, vyr_pt pt);
// Asks for a new size; the window's limits ("window constrain") apply.
std::string resize(vyr_object* patcher, double width, double height);
// The user types `text` into the box whose id is `id`.
std::string type_into(vyr_object* patcher, std::string_view id, std::string_view text);

// A key pressed in the window. `name` is the key's name ("a", "Delete", "Return", "Escape",
// "BackSpace", "Left"...), `text` the character it types (UTF-8, empty for none).
struct Key {
    std::string name;
    std::string text;
    long modifiers = 0;
};
// A key from its written form: modifiers "ctrl+", "shift+", "alt+" (any order), then the key's
// name ("a", "Delete", "Left", "Return", "5", "space"). The key types its name when that is one
// character (upper case with Shift, none with Ctrl or Alt) and " " for "space". Nothing when
// no key is named ("ctrl+", "ctrl+shift").
std::optional<Key> key_named(std::string_view chord);
// In this order: a number box being typed into takes the key (Return sets the value, Escape
// leaves it, BackSpace takes back a character); a key bound to a command runs it; a character
// that a number box under focus takes starts typing into it; anything else goes to the focused
// box's "key" method (long key(box, view, const char* name, long modifiers, const char* text),
// non-zero when taken). Returns true when something took the key.
bool key(vyr_object* patcher, const Key& k);
// The text typed so far into a box of the window, or nothing while no one types.
std::optional<std::string> typing(vyr_object* patcher);

// Commands of the menus and keys, by name: the Edit menu, the context menu of the right
// button, and the keys bound to them all come from this table, so that a box's own commands
// plug in with add_menu_command.
struct MenuCommand {
    std::string name;              // the command, as its class adds it ("cut")
    std::string label;             // "Cut"
    std::vector<std::string> keys; // "ctrl+x"; a bare name ("Delete") for a key alone
};
const std::vector<MenuCommand>& menu_commands();
// Adds a command at the end, or replaces the one of the same name.
void add_menu_command(MenuCommand c);
// Takes a command out of the menus and keys (nothing when there is none of that name).
void remove_menu_command(std::string_view name);
// The command bound to a key ("ctrl+a" style: "ctrl+", "shift+", "alt+" in that order, then
// the key's name in lower case for letters), or null.
const MenuCommand* command_for_key(const Key& k);
// The window an application's menu acts on: the front window, passing over the top patcher's
// own (whose menu bar holds the menu) while another is open.
vyr_object* menu_target();

// The edit commands of the window's menu, as the view's owner answers them.
inline constexpr const char* edit_commands[] = {"cut",       "copy",    "paste", "clr",
                                                "selectall", "undo",    "redo",  "quantize",
                                                "duplicate", "zoomfit", "solo"};
// Whether command `name` is enabled (0 when no one answers it).
long command_enabled(vyr_object* patcher, std::string_view name);
// Chooses command `name` from the menu: it runs when it is enabled. Returns "" or the error.
std::string choose_command(vyr_object* patcher, std::string_view name);
// The user closes the window: the patcher is freed (the host's top patcher only hides).
void close(vyr_object* patcher);

} // namespace vyr::window
