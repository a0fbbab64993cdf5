// A tiny plug-in for the wallhost tests, written only against the C interfaces
// (pepper/c). It reports what it sees as JSON event texts whose "cmd" names the event:
//   "created"                      DidCreate
//   "view" {n,w,h,resize}          each DidChangeView (resize: ResizeBuffers' result)
//   "context" {ok,bound}           its 3D context made at the first non-empty view
//   "echo" {got}                   any page message that is no command: its typed form
//   "drawn"                        first swap completed after a "color" command
//   "swaps" {count,min_interval_ms}  answer to "count"
//   "input" {type,button,x,y,dx,dy,movement_x,movement_y}  each input event
//   "input_after" {type}           a CallOnMainThread callback asked by each input event
//   "input_classes" {classes}      answer to "input"
//   "thread" {i}, "thread_done" {main,swap}  posted from a thread of its own ("thread" {n});
//                                  swap: what SwapBuffers returned there
//   "on_main" {main}               a CallOnMainThread callback asked from that thread
//   "var" {n,list}                 a dictionary var posted as it is ("post_var"), then
//                                  the text "two\nlines"
//   "swap_failed" {result}         a swap completed with an error; its loop stops
//   "context_lost" {old_swap,rebind}  after Graphics3DContextLost: what the lost
//                                  context's SwapBuffers and BindGraphics returned
//   "rebuilt" {ok}                 the context made again on the main thread
// Commands (dictionaries with "command"): "color" {r,g,b,a[,br,bg,bb,ba]} (the optional
// second colour fills the bottom half), "input" {classes}, "log" {text} (logged at every
// level), "count", "thread" {n}, "post_var". DidCreate fails when HOST_TEST_PLUGIN_FAIL_CREATE is set
// or the host offers no GL; DidDestroy logs "destroyed".
#include "pepper/c/ppb.h"
#include "pepper/c/ppp.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Tables of the host's functions, filled in by PPP_InitializeModule before anything else here uses
// them. Only gles2 may still be null after a successful start; DidCreate then refuses the
// instance.
const PPB_Core_1_0* core;
const PPB_Instance_1_0* instanceApi;
const PPB_Messaging_1_0* messaging;
const PPB_Console_1_0* console;
const PPB_Var_1_2* var;
const PPB_VarDictionary_1_0* dictionary;
const PPB_VarArray_1_0* array;
const PPB_Graphics3D_1_0* graphics;
const PPB_OpenGLES2* gles2;
const PPB_InputEvent_1_0* input;
const PPB_MouseInputEvent_1_1* mouse;
const PPB_WheelInputEvent_1_0* wheel;
const PPB_View_1_0* view;

// Shared by all callbacks, most of which get no state of their own passed in. There is one such
// object for the whole module, so it serves one instance at a time: a further DidCreate would
// overwrite the id that Post and Log send to.
struct State {
    PP_Instance instance = 0;
    // 0 while there is no context. OnSwap compares against it to tell a live completion from a
    // stale one.
    PP_Resource context = 0;
    int width = 0;
    int height = 0;
    int views = 0;
    // Components run from 0 to 1 as GL wants them; the page sends 0 to 255 and HandleMessage
    // divides.
    float color[4] = {0, 0, 0, 1};
    float bottom[4] = {0, 0, 0, 1};
    bool hasBottom = false;
    bool reportDrawn = false;
    // Counts successful swaps only, and goes on counting when a lost context is replaced.
    long swaps = 0;
    double lastSwap = 0;
    // In seconds. The huge start value stands until a second swap has completed, so a "count"
    // before that answers 1e9 * 1000 = 1000000000000 ms.
    double minInterval = 1e9;
    // Started at most once per instance: a std::thread stays joinable after its function has
    // returned, until DidDestroy joins it.
    std::thread poster;
} state;

// VarFromUtf8 hands over a reference that belongs to the caller, so it is dropped here once the
// message is posted. The "thread" command calls this off the main thread too.
void Post(const std::string& text)
{
    const PP_Var message = var->VarFromUtf8(text.data(), static_cast<uint32_t>(text.size()));
    messaging->PostMessage(state.instance, message);
    var->Release(message);
}

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Six characters and the terminator fit.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Number(double value)
{
    char buf[32];
    // 17 significant digits let a double be read back exactly, at the price of long texts: 0.1
    // comes out as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

// Copies by the length the host reports instead of looking for a terminator, so zero bytes inside
// a text are kept.
std::string StringOf(PP_Var v)
{
    uint32_t length = 0;
    const char* bytes = var->VarToUtf8(v, &length);
    return std::string(bytes ? bytes : "", length);
}

// The var with its type spelt out: {"int":300}, {"dict":[["key",{...}],...]}, ...
std::string Describe(PP_Var v)
{
    // Recurses into arrays and dictionaries. The caller keeps its reference to v; only vars
    // fetched on the way down are released here.
    switch (v.type) {
    case PP_VARTYPE_UNDEFINED:
        return "{\"undefined\":null}";
    case PP_VARTYPE_NULL:
        return "{\"null\":null}";
    case PP_VARTYPE_BOOL:
        return std::string("{\"bool\":") + (v.value.as_bool ? "true" : "false") + "}";
    case PP_VARTYPE_INT32:
        return "{\"int\":" + std::to_string(v.value.as_int) + "}";
    case PP_VARTYPE_DOUBLE:
        return "{\"double\":" + Number(v.value.as_double) + "}";
    case PP_VARTYPE_STRING:
        return "{\"string\":" + Quote(StringOf(v)) + "}";
    case PP_VARTYPE_ARRAY: {
        std::string out = "{\"array\":[";
        for (uint32_t i = 0; i < array->GetLength(v); ++i) {
            // Get returns a reference of its own, so each element is released after it has been
            // described.
            const PP_Var element = array->Get(v, i);
            out += (i ? "," : "") + Describe(element);
            var->Release(element);
        }
        return out + "]}";
    }
    case PP_VARTYPE_DICTIONARY: {
        // Entries are written as [key, value] pairs in the order GetKeys lists them, so the text
        // also shows the order of the host's keys.
        std::string out = "{\"dict\":[";
        const PP_Var keys = dictionary->GetKeys(v);
        for (uint32_t i = 0; i < array->GetLength(keys); ++i) {
            const PP_Var key = array->Get(keys, i);
            const PP_Var value = dictionary->Get(v, key);
            out += (i ? ",[" : "[") + Quote(StringOf(key)) + "," + Describe(value) + "]";
            var->Release(value);
            var->Release(key);
        }
        var->Release(keys);
        return out + "]}";
    }
    default:
        // Types with no case above, such as array buffers, are reported by their number alone.
        return "{\"other\":" + std::to_string(v.type) + "}";
    }
}

PP_Var IntVar(int32_t value)
{
    PP_Var v{};
    v.type = PP_VARTYPE_INT32;
    v.value.as_int = value;
    return v;
}

PP_Var DoubleVar(double value)
{
    PP_Var v{};
    v.type = PP_VARTYPE_DOUBLE;
    v.value.as_double = value;
    return v;
}

// The member of a dictionary as a number (0 when absent or not a number).
double NumberAt(PP_Var dict, const char* name)
{
    const PP_Var key = var->VarFromUtf8(name, static_cast<uint32_t>(std::strlen(name)));
    const PP_Var value = dictionary->Get(dict, key);
    var->Release(key);
    double result = 0;
    // A page number may arrive as either type, 300 as an int and 2.5 as a double, so both are
    // read. An absent key gives a var of neither type and leaves the result at 0.
    if (value.type == PP_VARTYPE_INT32) {
        result = value.value.as_int;
    } else if (value.type == PP_VARTYPE_DOUBLE) {
        result = value.value.as_double;
    }
    var->Release(value);
    return result;
}

std::string StringAt(PP_Var dict, const char* name)
{
    const PP_Var key = var->VarFromUtf8(name, static_cast<uint32_t>(std::strlen(name)));
    const PP_Var value = dictionary->Get(dict, key);
    var->Release(key);
    // The text is copied before the var is released. An absent or non-string member gives "",
    // which matches no command in HandleMessage.
    std::string result = value.type == PP_VARTYPE_STRING ? StringOf(value) : "";
    var->Release(value);
    return result;
}

// Draws into whichever context is current, so MakeContext must have called MakeCurrent before the
// first frame.
void Draw()
{
    glViewport(0, 0, state.width, state.height);
    glClearColor(state.color[0], state.color[1], state.color[2], state.color[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (state.hasBottom) {
        // glClear ignores the viewport, so the scissor box is what confines the second clear. GL
        // counts rows from the bottom, so a height of 5 gives the two lowest rows the second
        // colour. The test is switched off again, or the next frame's first clear would be
        // confined too.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, state.width, state.height / 2);
        glClearColor(state.bottom[0], state.bottom[1], state.bottom[2], state.bottom[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
}

// Declared ahead because Frame and OnSwap call each other.
void OnSwap(void* user, int32_t result);

// One turn of the drawing loop: draw, then ask for a swap whose completion calls OnSwap, which
// calls Frame again. A new frame thus waits for the previous swap, and the loop needs no timer.
void Frame()
{
    Draw();
    // The context's id travels inside the callback's user pointer, so OnSwap knows which context
    // the swap was for and nothing has to be allocated or freed.
    const PP_Resource context = state.context;
    const int32_t result =
        graphics->SwapBuffers(context, PP_CompletionCallback{OnSwap, reinterpret_cast<void*>(static_cast<intptr_t>(context)), 0});
    // With any other result no completion is to be expected, so the loop ends here after reporting
    // it.
    if (result != PP_OK_COMPLETIONPENDING) {
        Post("{\"cmd\":\"swap_failed\",\"result\":" + std::to_string(result) + "}");
    }
}

void OnSwap(void* user, int32_t result)
{
    const PP_Resource context = static_cast<PP_Resource>(reinterpret_cast<intptr_t>(user));
    if (context != state.context) {
        return;  // the loop of a context given up since
    }
    // Returning without calling Frame is what stops the loop.
    if (result != PP_OK) {
        Post("{\"cmd\":\"swap_failed\",\"result\":" + std::to_string(result) + "}");
        return;
    }
    const double now = core->GetTimeTicks();
    // The first swap has no predecessor to measure from, so the count is tested before it is
    // raised. Swaps at 1.000, 1.016 and 1.050 seconds give a minimum of 0.016.
    if (state.swaps > 0 && now - state.lastSwap < state.minInterval) {
        state.minInterval = now - state.lastSwap;
    }
    state.lastSwap = now;
    ++state.swaps;
    // Cleared before posting, so each "color" command is answered by one "drawn" at most.
    if (state.reportDrawn) {
        state.reportDrawn = false;
        Post("{\"cmd\":\"drawn\"}");
    }
    Frame();
}

// Creates, binds and makes current a context of the size in state, then starts its drawing loop;
// width and height must be set beforehand. If only the binding fails, the context stays in state
// and no loop runs.
bool MakeContext()
{
    // Name and value pairs closed by PP_GRAPHICS3DATTRIB_NONE. Depth and stencil are 0 because
    // Draw only clears colour.
    const int32_t attribs[] = {PP_GRAPHICS3DATTRIB_ALPHA_SIZE, 8, PP_GRAPHICS3DATTRIB_BLUE_SIZE, 8,
                               PP_GRAPHICS3DATTRIB_GREEN_SIZE, 8, PP_GRAPHICS3DATTRIB_RED_SIZE, 8,
                               PP_GRAPHICS3DATTRIB_DEPTH_SIZE, 0, PP_GRAPHICS3DATTRIB_STENCIL_SIZE, 0,
                               PP_GRAPHICS3DATTRIB_SAMPLES, 0, PP_GRAPHICS3DATTRIB_SAMPLE_BUFFERS, 0,
                               PP_GRAPHICS3DATTRIB_WIDTH, state.width, PP_GRAPHICS3DATTRIB_HEIGHT, state.height,
                               PP_GRAPHICS3DATTRIB_NONE};
    state.context = graphics->Create(state.instance, 0, attribs);
    const bool bound = state.context && instanceApi->BindGraphics(state.instance, state.context);
    if (bound) {
        gles2->MakeCurrent(state.context);
        // The first frame is asked for before the caller posts its own report, so a "swap_failed"
        // from an immediate refusal precedes "context" or "rebuilt".
        Frame();
    }
    return bound;
}

// Asks IsMainThread inside the callback, so the answer describes where the host really ran it.
void OnMainThread(void*, int32_t)
{
    Post(std::string("{\"cmd\":\"on_main\",\"main\":") + (core->IsMainThread() ? "true" : "false") + "}");
}

// Uses the last non-empty size that DidChangeView stored, since no new view comes with a lost
// context.
void Rebuild(void*, int32_t)
{
    const bool ok = MakeContext();
    Post(std::string("{\"cmd\":\"rebuilt\",\"ok\":") + (ok ? "true" : "false") + "}");
}

PP_Bool DidCreate(PP_Instance instance, uint32_t, const char*[], const char*[])
{
    // Stored before the checks, because Post and Log need it even if creation fails.
    state.instance = instance;
    if (std::getenv("HOST_TEST_PLUGIN_FAIL_CREATE") || !gles2) {
        return PP_FALSE;
    }
    // These classes hold until an "input" command replaces them.
    input->RequestInputEvents(instance, PP_INPUTEVENT_CLASS_MOUSE | PP_INPUTEVENT_CLASS_WHEEL);
    Post("{\"cmd\":\"created\",\"instance\":" + std::to_string(instance) + "}");
    return PP_TRUE;
}

void Log(PP_LogLevel level, const std::string& text)
{
    const PP_Var value = var->VarFromUtf8(text.data(), static_cast<uint32_t>(text.size()));
    console->Log(state.instance, level, value);
    var->Release(value);
}

void DidDestroy(PP_Instance)
{
    // Joined first, because the thread still uses the context and posts messages. Leaving it
    // joinable would also end the process when state is destroyed.
    if (state.poster.joinable()) {
        state.poster.join();
    }
    if (state.context) {
        core->ReleaseResource(state.context);
        // With 0 here, a swap completion that still arrives is dropped by OnSwap instead of
        // starting another frame.
        state.context = 0;
    }
    Log(PP_LOGLEVEL_LOG, "destroyed");
}

void DidChangeView(PP_Instance, PP_Resource resource)
{
    PP_Rect rect{};
    view->GetRect(resource, &rect);
    ++state.views;
    // Stays 0 when ResizeBuffers is not called: for an empty view, or when the context is created
    // at the right size at once.
    int32_t resize = 0;
    // An empty view leaves size and context as they are, and the loop goes on, but the view is
    // still counted and reported below.
    if (rect.size.width > 0 && rect.size.height > 0) {
        state.width = rect.size.width;
        state.height = rect.size.height;
        // The first non-empty view makes the context and later ones only resize it, so "context"
        // is posted once, ahead of that view's own "view".
        if (state.context) {
            resize = graphics->ResizeBuffers(state.context, state.width, state.height);
        } else {
            const bool bound = MakeContext();
            Post(std::string("{\"cmd\":\"context\",\"ok\":") + (state.context ? "true" : "false") +
                 ",\"bound\":" + (bound ? "true" : "false") + "}");
        }
    }
    Post("{\"cmd\":\"view\",\"n\":" + std::to_string(state.views) + ",\"w\":" + std::to_string(rect.size.width) +
         ",\"h\":" + std::to_string(rect.size.height) + ",\"resize\":" + std::to_string(resize) + "}");
}

void DidChangeFocus(PP_Instance, PP_Bool) {}

PP_Bool HandleDocumentLoad(PP_Instance, PP_Resource)
{
    return PP_FALSE;
}

void HandleMessage(PP_Instance instance, PP_Var message)
{
    // Only a dictionary can be a command; anything else gets "" and ends in the echo branch.
    const std::string command = message.type == PP_VARTYPE_DICTIONARY ? StringAt(message, "command") : "";
    if (command == "color") {
        for (int i = 0; i < 4; ++i) {
            static const char* const kNames[] = {"r", "g", "b", "a", "br", "bg", "bb", "ba"};
            // Missing components count as 0, so a command without "a" clears with alpha 0. With i
            // = 1 this reads "g" and the next line "bg"; 255 becomes 1.0.
            state.color[i] = static_cast<float>(NumberAt(message, kNames[i]) / 255.0);
            state.bottom[i] = static_cast<float>(NumberAt(message, kNames[4 + i]) / 255.0);
        }
        // The second colour counts only if its alpha is above 0, so a plain "color" command
        // returns to a single colour.
        state.hasBottom = NumberAt(message, "ba") > 0;
        // Nothing is drawn here; the running loop picks the colours up in its next Frame.
        state.reportDrawn = true;
    } else if (command == "input") {
        const uint32_t classes = static_cast<uint32_t>(NumberAt(message, "classes"));
        // Requests add up, so all classes are cleared first to make the new set replace the old
        // one.
        input->ClearInputEventRequest(instance, ~0u);
        input->RequestInputEvents(instance, classes);
        Post("{\"cmd\":\"input_classes\",\"classes\":" + std::to_string(classes) + "}");
    } else if (command == "log") {
        const std::string text = StringAt(message, "text");
        for (PP_LogLevel level : {PP_LOGLEVEL_TIP, PP_LOGLEVEL_LOG, PP_LOGLEVEL_WARNING, PP_LOGLEVEL_ERROR}) {
            Log(level, text);
        }
    } else if (command == "post_var") {
        // A dictionary var rather than a text, and a text with a line break in it.
        const PP_Var dict = dictionary->Create();
        const PP_Var list = array->Create();
        const PP_Var a = var->VarFromUtf8("a", 1);
        array->Set(list, 0, IntVar(1));
        array->Set(list, 1, a);
        // The loop owns each value, list included, and drops its reference once the dictionary has
        // been given it. The double holds no reference, so releasing it does nothing.
        for (const auto& [name, value] : {std::pair<const char*, PP_Var>{"cmd", var->VarFromUtf8("var", 3)},
                                          {"n", DoubleVar(1.5)}, {"list", list}}) {
            const PP_Var key = var->VarFromUtf8(name, static_cast<uint32_t>(std::strlen(name)));
            dictionary->Set(dict, key, value);
            var->Release(key);
            var->Release(value);
        }
        // Released apart from the loop, since it is an element of the list and not an entry of the
        // dictionary.
        var->Release(a);
        messaging->PostMessage(state.instance, dict);
        var->Release(dict);
        Post("two\nlines");
    } else if (command == "count") {
        Post("{\"cmd\":\"swaps\",\"count\":" + std::to_string(state.swaps) +
             ",\"min_interval_ms\":" + Number(state.minInterval * 1000) + "}");
    } else if (command == "thread" && !state.poster.joinable()) {
        // Read before the thread starts and captured by value, as the message belongs to this
        // call. A second "thread" command fails the joinable test above and is echoed.
        const int n = static_cast<int>(NumberAt(message, "n"));
        state.poster = std::thread([n] {
            for (int i = 0; i < n; ++i) {
                Post("{\"cmd\":\"thread\",\"i\":" + std::to_string(i) + "}");
            }
            // Main-thread calls from here are refused; CallOnMainThread is not.
            const int32_t swap = graphics->SwapBuffers(state.context, PP_CompletionCallback{OnSwap, nullptr, 0});
            // The callback posts from the main thread while this thread goes on, so the order of
            // "on_main" and "thread_done" is not fixed.
            core->CallOnMainThread(0, PP_CompletionCallback{OnMainThread, nullptr, 0}, PP_OK);
            Post(std::string("{\"cmd\":\"thread_done\",\"main\":") + (core->IsMainThread() ? "true" : "false") +
                 ",\"swap\":" + std::to_string(swap) + "}");
        });
    } else {
        // Dictionaries with an unknown command end here too, so a misspelt one shows up as an
        // echo.
        Post("{\"cmd\":\"echo\",\"got\":" + Describe(message) + "}");
    }
}

// The event type comes in the user pointer itself, put there by HandleInputEvent.
void OnInputAfter(void* user, int32_t)
{
    Post("{\"cmd\":\"input_after\",\"type\":" + std::to_string(reinterpret_cast<intptr_t>(user)) + "}");
}

PP_Bool HandleInputEvent(PP_Instance, PP_Resource event)
{
    const PP_InputEvent_Type type = input->GetType(event);
    std::string text = "{\"cmd\":\"input\",\"type\":" + std::to_string(type);
    // Events that are neither wheel nor mouse are reported with their type alone.
    if (wheel->IsWheelInputEvent(event)) {
        const PP_FloatPoint delta = wheel->GetDelta(event);
        text += ",\"dx\":" + Number(delta.x) + ",\"dy\":" + Number(delta.y);
    } else if (mouse->IsMouseInputEvent(event)) {
        const PP_Point position = mouse->GetPosition(event);
        const PP_Point movement = mouse->GetMovement(event);
        text += ",\"button\":" + std::to_string(mouse->GetButton(event)) + ",\"x\":" + std::to_string(position.x) +
                ",\"y\":" + std::to_string(position.y) + ",\"movement_x\":" + std::to_string(movement.x) +
                ",\"movement_y\":" + std::to_string(movement.y);
    }
    // Posted before the callback is requested, so an "input" always precedes its own
    // "input_after".
    Post(text + "}");
    // Shows where the host's loop ran between input events.
    core->CallOnMainThread(0, PP_CompletionCallback{OnInputAfter, reinterpret_cast<void*>(static_cast<intptr_t>(type)), 0},
                           PP_OK);
    // Tells the host that the event was handled.
    return PP_TRUE;
}

void Graphics3DContextLost(PP_Instance instance)
{
    const PP_Resource old = state.context;
    // Cleared before anything else, so completions still due for the old context are ignored by
    // OnSwap.
    state.context = 0;
    const int32_t swap = graphics->SwapBuffers(old, PP_CompletionCallback{OnSwap, reinterpret_cast<void*>(static_cast<intptr_t>(old)), 0});
    const PP_Bool rebind = instanceApi->BindGraphics(instance, old);
    // Released only after both calls above, which need the id to be still held.
    core->ReleaseResource(old);
    Post("{\"cmd\":\"context_lost\",\"old_swap\":" + std::to_string(swap) +
         ",\"rebind\":" + (rebind ? "true" : "false") + "}");
    // The new context is made from a later turn of the host's loop, not inside this notification.
    core->CallOnMainThread(0, PP_CompletionCallback{Rebuild, nullptr, 0}, PP_OK);
}

// Members are filled by position, so the order must follow the interface's struct. The host keeps
// pointers to these tables, which is why they live as long as the module.
const PPP_Instance_1_1 kInstance = {DidCreate, DidDestroy, DidChangeView, DidChangeFocus, HandleDocumentLoad};
const PPP_Messaging_1_0 kMessaging = {HandleMessage};
const PPP_InputEvent_0_1 kInput = {HandleInputEvent};
const PPP_Graphics3D_1_0 kGraphics = {Graphics3DContextLost};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t PPP_InitializeModule(PP_Module, PPB_GetInterface get)
{
    core = static_cast<const PPB_Core_1_0*>(get(PPB_CORE_INTERFACE));
    instanceApi = static_cast<const PPB_Instance_1_0*>(get(PPB_INSTANCE_INTERFACE));
    messaging = static_cast<const PPB_Messaging_1_0*>(get(PPB_MESSAGING_INTERFACE));
    console = static_cast<const PPB_Console_1_0*>(get(PPB_CONSOLE_INTERFACE));
    var = static_cast<const PPB_Var_1_2*>(get(PPB_VAR_INTERFACE));
    dictionary = static_cast<const PPB_VarDictionary_1_0*>(get(PPB_VAR_DICTIONARY_INTERFACE));
    array = static_cast<const PPB_VarArray_1_0*>(get(PPB_VAR_ARRAY_INTERFACE));
    graphics = static_cast<const PPB_Graphics3D_1_0*>(get(PPB_GRAPHICS_3D_INTERFACE));
    gles2 = static_cast<const PPB_OpenGLES2*>(get(PPB_OPENGLES2_INTERFACE));
    input = static_cast<const PPB_InputEvent_1_0*>(get(PPB_INPUT_EVENT_INTERFACE));
    mouse = static_cast<const PPB_MouseInputEvent_1_1*>(get(PPB_MOUSE_INPUT_EVENT_INTERFACE));
    wheel = static_cast<const PPB_WheelInputEvent_1_0*>(get(PPB_WHEEL_INPUT_EVENT_INTERFACE));
    view = static_cast<const PPB_View_1_0*>(get(PPB_VIEW_INTERFACE));
    // gles2 is left out on purpose of this test: without GL the module still loads, and DidCreate
    // is where the failure appears.
    const bool complete = core && instanceApi && messaging && console && var && dictionary && array && graphics &&
                          input && mouse && wheel && view;
    return complete ? PP_OK : PP_ERROR_NOINTERFACE;
}

extern "C" __attribute__((visibility("default"))) const void* PPP_GetInterface(const char* name)
{
    // Names carry the interface version and must match exactly; null tells the host that an
    // interface is not supported.
    if (std::strcmp(name, PPP_INSTANCE_INTERFACE) == 0) {
        return &kInstance;
    }
    if (std::strcmp(name, PPP_MESSAGING_INTERFACE) == 0) {
        return &kMessaging;
    }
    if (std::strcmp(name, PPP_INPUT_EVENT_INTERFACE) == 0) {
        return &kInput;
    }
    if (std::strcmp(name, PPP_GRAPHICS_3D_INTERFACE) == 0) {
        return &kGraphics;
    }
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void PPP_ShutdownModule() {}
