// The class reference of vyr --classes and vyr --help CLASS.
#include "class_reference.h"

#include "commands.h"

#include <algorithm>
#include <cstdint>

namespace vyr::tool {

namespace {

// Builds the class reference as text from the host's registry of classes. class_list gives one
// line per class; class_help finds one class by its exact name, reads messages and attributes from
// the class itself, and makes a temporary box to learn its inlets and outlets. The functions
// return strings and leave printing to the caller, and an unknown name is thrown as a Failure.
std::string origin(const RegisteredClass& c) {
    return c.module ? std::string("module ") + c.module->s_name : "host";
}

// How a message's argument form reads in a usage line; null for internal methods, which a
// user cannot send.
const char* form_text(int form) {
    // The empty string and null differ: "" is a message without arguments and is listed, while
    // null, which VYR_A_CANT reaches through the default, makes messages_of leave the name out.
    switch (form) {
    case VYR_A_NOTHING:
        return "";
    case VYR_A_LONG:
        return " INT";
    case VYR_A_FLOAT:
        return " FLOAT";
    case VYR_A_SYM:
        return " SYMBOL";
    case VYR_A_DEFLONG:
        return " [INT]";
    case VYR_A_DEFFLOAT:
        return " [FLOAT]";
    case VYR_A_DEFSYM:
        return " [SYMBOL]";
    case VYR_A_GIMME:
        return " [ATOMS...]";
    default:
        return nullptr;
    }
}

// Attributes carry their marks as properties, methods as attributes of the method object, hence
// the two routes. Null counts as unmarked, which messages_of relies on when it finds no method
// object.
bool marked(void* object_or_attr, const char* mark, bool is_attr) {
    if (!object_or_attr) return false;
    if (is_attr) {
        long n = 0;
        const vyr_atom* v = attr_property(object_or_attr, gensym(mark), &n);
        return v && n > 0 && atom_getlong(v) != 0;
    }
    return object_attr_get(object_or_attr, gensym(mark)) &&
           object_attr_getlong(object_or_attr, gensym(mark)) != 0;
}

// The extra space keeps columns apart when the text is too long to pad: at width 20, "print"
// becomes 21 characters and a 25-character name becomes 26.
std::string padded(std::string s, size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s + " ";
}

std::string messages_of(vyr_class* c) {
    auto* methods = static_cast<vyr_hashtab*>(class_extra_lookup(c, gensym("methods")));
    std::string out;
    for (vyr_symbol* name : class_method_names(c)) {
        const char* args = form_text(class_method_form(c, name));
        if (!args) continue;
        void* method = nullptr;
        if (methods) hashtab_lookup(methods, name, &method);
        std::string usage = std::string(name->s_name) + args;
        // Padded only when a mark follows, so plain lines have no trailing spaces.
        out +=
            "  " +
            (marked(method, "undocumented", false) ? padded(usage, 30) + "(undocumented)" : usage) +
            "\n";
    }
    return out;
}

std::string attributes_of(vyr_class* c) {
    std::string out;
    for (void* attr : class_attributes(c)) {
        std::string line =
            "  @" + std::string(attr_name(attr)->s_name) + " " + attr_type(attr)->s_name;
        std::vector<std::string> marks;
        for (const char* mark : {"invisible", "undocumented"})
            if (marked(attr, mark, true)) marks.push_back(mark);
        // Several marks share one pair of brackets, as in "(invisible, undocumented)".
        if (!marks.empty()) {
            line = padded(line, 32) + "(" + marks[0];
            for (size_t k = 1; k < marks.size(); ++k)
                line += ", " + marks[k];
            line += ")";
        }
        out += line + "\n";
    }
    return out;
}

using assist_fn = void (*)(void* x, void* box, long io, long index, char* text);

// Inlets and outlets are made by a box's constructor, so a box of the class is made, without
// arguments, out of sight: what it posts while it is made is not the user's business.
std::string connections_of(Host& host, vyr_symbol* classname) {
    // Stays in force until the function returns, so it also covers freeing the box and draining
    // the queue.
    ConsoleCapture quiet(host);
    // The unique name keeps the temporary box from clashing with one already in the top patcher.
    Result<vyr_object*> made =
        patcher_create_box(host.top_patcher(), symbol_unique(), classname, {});
    if (!made) return "inlets and outlets: a box of this class is not made without arguments\n";
    vyr_object* box = *made;
    // The host calls an internal method through the signature its name implies.
    auto assist = vyr_function<assist_fn>(object_method_direct_getmethod(box, gensym("assist")));
    auto describe = [&](long io, long count, const char* heading) {
        std::string out = std::string(heading) + ":\n";
        for (long k = 0; k < count; ++k) {
            // Starts empty for each inlet or outlet, so an assist method that writes nothing gives
            // "(no description)" and not the previous text.
            char text[512] = "";
            if (assist) assist(box, box, io, k, text);
            out +=
                "  " + padded(std::to_string(k), 2) + (text[0] ? text : "(no description)") + "\n";
        }
        if (count == 0) out += "  none\n";
        return out;
    };
    // The first argument is the code assist expects: 1 for inlets, 2 for outlets.
    std::string out = describe(1, object_inlet_count(box), "inlets") +
                      describe(2, object_outlet_count(box), "outlets");
    // The box is freed before the drain, so work queued by making or freeing it runs here, while
    // the console is still captured.
    object_free(box);
    host.drain();
    return out;
}

} // namespace

std::string class_list() {
    std::string out;
    for (const RegisteredClass& c : registered_classes())
        out += padded(c.name->s_name, 20) + padded(c.box ? "box" : "object", 7) + origin(c) + "\n";
    return out;
}

std::string class_help(Host& host, const std::string& classname) {
    // Kept in a local because the iterator found below points into it until the end.
    const std::vector<RegisteredClass> all = registered_classes();
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const RegisteredClass& c) { return classname == c.name->s_name; });
    if (it == all.end()) throw Failure("unknown class '" + classname + "' (see vyr --classes)");
    std::string out = classname + ": " + (it->box ? "a box class" : "an object class (not a box)") +
                      ", " + origin(*it) + "\n";
    const std::string messages = messages_of(it->c);
    out += "\nmessages:\n" + (messages.empty() ? "  none but its attributes'\n" : messages);
    if (std::string a = attributes_of(it->c); !a.empty())
        out += "\nattributes (@NAME VALUE at creation, or the message NAME VALUE):\n" + a;
    out += "\n";
    // Only box classes are instantiated; an object class is described without making one.
    if (it->box)
        out += connections_of(host, it->name);
    else
        out += "inlets and outlets: none (not a box)\n";
    return out;
}

} // namespace vyr::tool
