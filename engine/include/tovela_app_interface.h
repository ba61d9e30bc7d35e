// The app interface: what the engine and the application library ("app.so") offer
// each other. Plain C, so that both sides may be built by different compilers.
//
// Start-up, in this order, all on the UI thread:
//   1. The engine loads the library and calls its export TovelaAppAttach with the
//      engine's function table; the library fills in its callback table and returns
//      TOVELA_APP_OK. A library without TovelaAppAttach or without its entry point is
//      refused and the engine does not start.
//   2. The engine calls the export TovelaAppRegisterPlugins (when present) once.
//   3. The engine tells the window metrics (callbacks.metrics), then calls the entry
//      point once with the entry-point arguments (UTF-8). The entry point's export is
//      "TovelaAppMain" for the default entry point (none named, or "main"), and the
//      given name itself otherwise.
//   4. Afterwards the engine calls the callbacks as things happen; when it shuts down
//      it calls callbacks.shutdown last, after which it calls nothing of the library
//      and the library must not call the engine.
//
// Threads: everything is called on the engine's UI thread, except post_task, which
// any thread may call. Coordinates are logical pixels (physical pixels divided by
// the scale in the window metrics); the origin is the view's top left corner.
//
// Memory: pointers handed across are valid for the duration of the call only; the
// receiving side copies what it keeps (present_frame copies the whole display list).
#ifndef TOVELA_APP_INTERFACE_H_
#define TOVELA_APP_INTERFACE_H_

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

#define TOVELA_APP_INTERFACE_VERSION 2
#define TOVELA_APP_OK 0

// ---- Drawing ------------------------------------------------------------------------

// A colour as 0xAARRGGBB (not premultiplied).
typedef uint32_t TovelaColor;

typedef struct {
  float x, y, width, height;
} TovelaRect;

typedef enum {
  TOVELA_TEXT_LTR = 0,
  TOVELA_TEXT_RTL = 1,
} TovelaTextDirection;

// A font: the family name of a font the engine knows (one of the asset folder's fonts
// or a system font), a size in logical pixels (the em height) and a weight (100-900).
typedef struct {
  const char* family;  // UTF-8
  float size;
  int weight;
  int italic;  // 0 or 1
} TovelaFont;

typedef struct {
  float position;  // 0 at the gradient's start point, 1 at its end point
  TovelaColor color;
} TovelaGradientStop;

typedef enum {
  // Fills `rect` with `color`, its corners rounded by `radii`.
  TOVELA_DRAW_RECT = 1,
  // Strokes the outline of `rect` (rounded by `radii`) with `color`, `width` wide,
  // centred on the outline.
  TOVELA_DRAW_BORDER = 2,
  // Fills `rect` (rounded by `radii`) with a linear gradient from (x0, y0) to (x1, y1)
  // through `stops` (sorted by position; colours beyond the ends are clamped).
  TOVELA_DRAW_GRADIENT = 3,
  // A soft shadow cast by `rect` (rounded by `radii`): the shape moved by (x0, y0),
  // grown by `spread`, in `color`, blurred over `width` pixels on each side of its edge.
  TOVELA_DRAW_SHADOW = 4,
  // Draws image `image` (see decode_image) scaled into `rect`.
  TOVELA_DRAW_IMAGE = 5,
  // Draws one line of text: `text` in `font` and `color`, laid out with base
  // direction `direction`; `rect` is the line box as measure_text gave it (x, y its
  // top left; a run narrower than the box starts at its left edge for left-to-right
  // and ends at its right edge for right-to-left lines).
  TOVELA_DRAW_TEXT = 6,
  // Restricts what follows to `rect` (rounded by `radii`) until the matching pop.
  TOVELA_DRAW_PUSH_CLIP = 7,
  TOVELA_DRAW_POP_CLIP = 8,
  // Not drawn: a control for tests and accessibility; `role`, `text` as its label,
  // `rect`, `enabled`, `focused`.
  TOVELA_DRAW_SEMANTICS = 9,
  // Strokes an arc of the circle inscribed in `rect`, `width` wide, in `color`, from
  // `start_angle` over `sweep_angle` (radians, 0 at three o'clock, clockwise).
  TOVELA_DRAW_ARC = 10,
} TovelaDrawOp;

typedef enum {
  TOVELA_ROLE_TEXT = 0,
  TOVELA_ROLE_BUTTON = 1,
  TOVELA_ROLE_TEXT_FIELD = 2,
  TOVELA_ROLE_IMAGE = 3,
  TOVELA_ROLE_OTHER = 4,
} TovelaSemanticRole;

typedef struct {
  int32_t op;  // TovelaDrawOp
  TovelaRect rect;
  float radii[4];  // corner radii: top left, top right, bottom right, bottom left
  TovelaColor color;
  float x0, y0, x1, y1;
  const TovelaGradientStop* stops;
  size_t stop_count;
  float width;
  float spread;
  float start_angle, sweep_angle;
  const char* text;  // UTF-8, `text_length` bytes (need not be terminated)
  size_t text_length;
  TovelaFont font;
  int32_t direction;  // TovelaTextDirection
  uint32_t image;
  int32_t role;  // TovelaSemanticRole
  int32_t enabled;
  int32_t focused;
} TovelaDrawCommand;

// A whole frame, and where it differs from the list presented before it. With `partial`
// 0 any pixel may differ (the first list; a new size, scale or theme; a sender that does not
// keep track). With `partial` 1 only pixels inside the `damage_count` rectangles of `damage`
// (logical pixels; they may overlap) differ, so the engine repaints and presents only those.
// A command's pixels count as its rectangle, grown by half a border's or an arc's width, by
// `spread` and twice `width` for a shadow (after its move), and at the sides of a text's
// line box by a quarter of its font size; the engine adds its own anti-aliasing margin.
typedef struct {
  TovelaColor background;
  const TovelaDrawCommand* commands;
  size_t command_count;
  int32_t partial;
  const TovelaRect* damage;
  size_t damage_count;
} TovelaDisplayList;

typedef struct {
  float width;    // advance width of the whole run
  float ascent;   // above the baseline
  float descent;  // below the baseline
  float height;   // ascent + descent + the font's line gap
} TovelaTextMetrics;

// ---- Input --------------------------------------------------------------------------

typedef enum {
  TOVELA_POINTER_DOWN = 0,
  TOVELA_POINTER_UP = 1,
  TOVELA_POINTER_MOVE = 2,
  TOVELA_POINTER_LEAVE = 3,
  TOVELA_POINTER_WHEEL = 4,
} TovelaPointerPhase;

enum {
  TOVELA_BUTTON_PRIMARY = 1,
  TOVELA_BUTTON_SECONDARY = 2,
  TOVELA_BUTTON_MIDDLE = 4,
};

enum {
  TOVELA_MODIFIER_SHIFT = 1,
  TOVELA_MODIFIER_CONTROL = 2,
  TOVELA_MODIFIER_ALT = 4,
};

typedef struct {
  int32_t phase;  // TovelaPointerPhase
  float x, y;
  int32_t buttons;  // TOVELA_BUTTON_* held after the event
  int32_t button;   // the button that went down or up (TOVELA_BUTTON_*), else 0
  float scroll_dx;  // wheel: logical pixels, positive = content moves right/down
  float scroll_dy;
  int32_t modifiers;    // TOVELA_MODIFIER_*
  int32_t click_count;  // down: 1, 2 for a double click
} TovelaPointerEvent;

// Keys the toolkit acts on; others come as TOVELA_KEY_OTHER with their Windows
// virtual-key code in `native_code`. Letters and digits use their ASCII upper-case code.
enum {
  TOVELA_KEY_OTHER = 0,
  TOVELA_KEY_BACKSPACE = 8,
  TOVELA_KEY_TAB = 9,
  TOVELA_KEY_ENTER = 13,
  TOVELA_KEY_ESCAPE = 27,
  TOVELA_KEY_SPACE = 32,
  TOVELA_KEY_DELETE = 127,
  TOVELA_KEY_LEFT = 0x100,
  TOVELA_KEY_RIGHT,
  TOVELA_KEY_UP,
  TOVELA_KEY_DOWN,
  TOVELA_KEY_HOME,
  TOVELA_KEY_END,
  TOVELA_KEY_PAGE_UP,
  TOVELA_KEY_PAGE_DOWN,
};

typedef struct {
  int32_t down;  // 1 key down (also auto-repeat), 0 key up
  int32_t key;   // TOVELA_KEY_* or an ASCII letter/digit code
  int32_t native_code;
  int32_t modifiers;
  int32_t repeat;  // 1 for an auto-repeated key down
} TovelaKeyEvent;

typedef enum {
  TOVELA_CURSOR_ARROW = 0,
  TOVELA_CURSOR_IBEAM = 1,
  TOVELA_CURSOR_HAND = 2,
} TovelaCursor;

// ---- Channels -----------------------------------------------------------------------

typedef enum {
  TOVELA_REPLY_OK = 0,          // `reply` holds the answer (possibly empty)
  TOVELA_REPLY_NO_HANDLER = 1,  // nobody handles the channel on the other side
  TOVELA_REPLY_SHUTDOWN = 2,    // the engine shut down before an answer came
} TovelaReplyStatus;

typedef void (*TovelaAppReplyCallback)(void* user_data, int32_t status, const uint8_t* reply,
                                       size_t reply_size);

// A message from the native side that wants an answer; null for one that does not.
typedef struct TovelaAppReply* TovelaAppReplyRef;

// ---- What the engine offers the library ---------------------------------------------

typedef void (*TovelaTaskFunction)(void* user_data);

typedef struct {
  size_t struct_size;
  int32_t version;  // TOVELA_APP_INTERFACE_VERSION
  // Handed back as the first argument of every function below.
  void* context;

  // Runs `task` on the UI thread soon, in posting order. Any thread. Tasks posted
  // after shutdown are dropped.
  void (*post_task)(void* context, TovelaTaskFunction task, void* user_data);
  // Runs `task` once on the UI thread after `delay_us` microseconds. Returns a
  // nonzero id for cancel_timer.
  uint64_t (*start_timer)(void* context, int64_t delay_us, TovelaTaskFunction task,
                          void* user_data);
  void (*cancel_timer)(void* context, uint64_t id);
  // Microseconds of a steady clock (the clock timers run on).
  int64_t (*now_us)(void* context);

  // Asks for callbacks.frame soon; several requests before it give one frame.
  void (*request_frame)(void* context);
  // Hands over the frame to show; the engine copies it, paints it off screen and
  // presents it. Usually called from inside callbacks.frame.
  void (*present_frame)(void* context, const TovelaDisplayList* list);

  // Measures one line of text, shaped as TOVELA_DRAW_TEXT would draw it. Returns 0
  // and zero metrics when the text is not valid UTF-8.
  int (*measure_text)(void* context, const TovelaFont* font, const char* text, size_t text_length,
                      int32_t direction, TovelaTextMetrics* metrics);
  // The x offsets (from the run's start edge, logical pixels) of the caret positions
  // 0..n in a run of n UTF-16 code units; writes up to `capacity` values and returns
  // n + 1. For right-to-left runs offsets grow leftwards from the run's right edge.
  size_t (*caret_offsets)(void* context, const TovelaFont* font, const char* text,
                          size_t text_length, int32_t direction, float* offsets, size_t capacity);

  // Decodes an image of the asset folder (a path relative to it, "/" separated).
  // Returns a nonzero image id and its size in pixels, or 0 when it cannot be read.
  uint32_t (*decode_image)(void* context, const char* asset_path, int32_t* width, int32_t* height);

  // Sends `message` on `channel` to the native side; `callback` runs later on the
  // UI thread with the answer (never inside this call). `callback` may be null.
  void (*send_message)(void* context, const char* channel, const uint8_t* message,
                       size_t message_size, TovelaAppReplyCallback callback, void* user_data);
  // Answers a message of callbacks.message exactly once. `handled` 0 tells the sender
  // that the app has no handler for the channel.
  void (*respond)(void* context, TovelaAppReplyRef reply, int32_t handled, const uint8_t* data,
                  size_t size);

  // The bytes of the locale data file "icudtl.dat"; valid until shutdown.
  void (*locale_data)(void* context, const uint8_t** data, size_t* size);
  // The system's locale as a BCP 47 tag ("en-US", "fa-IR"); returns its length and
  // writes up to `capacity` bytes including a terminating zero.
  size_t (*system_locale)(void* context, char* buffer, size_t capacity);

  // The clipboard's Unicode text as UTF-8: returns its length (0 when there is none)
  // and writes up to `capacity` bytes including a terminating zero.
  size_t (*clipboard_get_text)(void* context, char* buffer, size_t capacity);
  void (*clipboard_set_text)(void* context, const char* text, size_t text_length);

  void (*set_cursor)(void* context, int32_t cursor);  // TovelaCursor

  // Writes one line to the engine's diagnostic output (standard error).
  void (*log)(void* context, const char* text, size_t text_length);
} TovelaAppInterface;

// ---- What the library offers the engine ---------------------------------------------

typedef struct {
  size_t struct_size;
  void* app;  // handed back to every callback

  // Draw a frame now (call present_frame); `time_us` is now_us() at the frame's start.
  void (*frame)(void* app, int64_t time_us);
  // The view's size in logical pixels and the scale (DPI / 96); also on DPI changes.
  void (*metrics)(void* app, float width, float height, float scale);
  void (*pointer)(void* app, const TovelaPointerEvent* event);
  void (*key)(void* app, const TovelaKeyEvent* event);
  // Characters typed, as UTF-8 (surrogate pairs already joined).
  void (*text_input)(void* app, const char* text, size_t text_length);
  void (*focus)(void* app, int32_t focused);
  // A message from the native side; answer through respond() when `reply` is not null.
  void (*message)(void* app, const char* channel, const uint8_t* message, size_t message_size,
                  TovelaAppReplyRef reply);
  // The engine shuts down; nothing is called afterwards.
  void (*shutdown)(void* app);
} TovelaAppCallbacks;

typedef int32_t (*TovelaAppAttachFunction)(const TovelaAppInterface* engine,
                                           TovelaAppCallbacks* callbacks);
typedef void (*TovelaAppRegisterPluginsFunction)(void);
typedef void (*TovelaAppEntryFunction)(int32_t argc, const char** argv);

#define TOVELA_APP_ATTACH_SYMBOL "TovelaAppAttach"
#define TOVELA_APP_REGISTER_PLUGINS_SYMBOL "TovelaAppRegisterPlugins"
#define TOVELA_APP_DEFAULT_ENTRY_SYMBOL "TovelaAppMain"

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TOVELA_APP_INTERFACE_H_
