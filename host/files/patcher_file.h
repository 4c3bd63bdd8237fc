// Patch files: the host's patch format, in the text form of message lists.
//
//   #P vyrpatch 1;                          the header
//   #N CLASS ARGS... @varname NAME;         creates box NAME
//   #X SELECTOR ATOMS...;                   lines the box appended with its "save" (its state)
//   #P connect NAME OUTLET NAME INLET;      a connection
//
// A box without a "save" method is stored as its class, creation arguments and the attributes
// marked "save". Loading accepts only these lines: a patch creates boxes, restores their own
// saved lines and connects them; any other line is refused with an error and reaches nothing.
#pragma once

#include <string>
#include <vyr/vyr.h>

namespace vyr::files {

// Loads the patch file into `patcher` (the top patcher when null) and adds its folder to the
// folders searched for files. Returns "" or the error text; refused lines are console errors.
std::string load_patch(const std::string& path, vyr_object* patcher = nullptr);
// Saves the boxes and connections of `patcher` (the top patcher when null), streaming each
// box's saved lines to the file as the box makes them. Returns "" or the error text; a failed
// save keeps the file that was there and leaves no temporary file. *out_of_memory (when
// given) tells a save that ran out of memory.
std::string save_patch(const std::string& path, vyr_object* patcher = nullptr,
                       bool* out_of_memory = nullptr);

} // namespace vyr::files
