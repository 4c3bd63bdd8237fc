// The host's file dialogs on screen: GTK's file chooser with a filter per offered type and the
// name the dialog offers; the filter chosen gives a saved file's type.
#include "gtk/file_chooser.h"

#include "files/files_state.h"
#include "sched/realtime.h"

#include <gtk/gtk.h>
#include <vyr/files.h>

namespace vyr::gtk {
namespace {

struct TypeFilter {
    vyr_fourcc type;
    const char* label;
    const char* patterns[3];
};

constexpr TypeFilter type_filters[] = {
    {VYR_TYPE_MIDI, "MIDI files", {"*.mid", "*.midi", "*.smf"}},
    {VYR_TYPE_TEXT, "Message lists (text)", {"*.txt", "*.vyr", nullptr}},
    {VYR_TYPE_BINARY, "Message lists (binary)", {"*.vyrb", nullptr, nullptr}},
};

const TypeFilter* filter_of(vyr_fourcc t) {
    for (const TypeFilter& f : type_filters)
        if (f.type == t) return &f;
    return nullptr;
}

// The chooser on screen, answered by the user. It runs its own loop: no host state here.
files::dialog_answer ask_user(const files::dialog_request& request, const std::string& folder) {
    files::dialog_answer answer;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.save ? "Save" : "Open", nullptr,
        request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Modal: no pointer or key reaches the patch while module code waits for the answer.
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (request.save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.name.empty()) gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    }
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    std::vector<std::pair<GtkFileFilter*, vyr_fourcc>> filters;
    for (vyr_fourcc t : request.types) {
        const TypeFilter* f = filter_of(t);
        if (!f) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f->label);
        for (const char* pattern : f->patterns)
            if (pattern) gtk_file_filter_add_pattern(filter, pattern);
        gtk_file_chooser_add_filter(chooser, filter); // the chooser owns it
        filters.emplace_back(filter, t);
    }
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
            answer.cancel = false;
            answer.path = path;
            g_free(path);
            // Saving: the filter chosen is the type. Opening: the file tells.
            GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
            if (request.save)
                for (const auto& [filter, type] : filters)
                    if (filter == chosen) answer.type = type;
        }
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return answer;
}

files::dialog_answer choose(const files::dialog_request& request) {
    const std::string folder = files::full_path("", 0);
    // Clocks go on while the user chooses: the dialog's loop waits without the host lock, as
    // the main loop does, and the windows' events take it for their delivery.
    realtime::Unlocked idle(Host::current());
    return ask_user(request, folder);
}

} // namespace

void install_file_chooser() {
    files::set_dialog_chooser(choose);
}

} // namespace vyr::gtk
