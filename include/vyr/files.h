// Message lists, folders, files and file dialogs. Main thread only.
#ifndef VYR_FILES_H
#define VYR_FILES_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Message lists: a sequence of messages of atoms. An object: free with freeobject/object_free.

typedef struct vyr_binbuf vyr_binbuf;
vyr_binbuf* binbuf_new(void);
// Appends one message built from the letters of fmt: "s" a vyr_symbol*, "l" a vyr_long,
// "f" a double, "a" a const vyr_atom*.
void binbuf_vinsert(vyr_binbuf* b, const char* fmt, ...);
// Appends one message: the symbol s (when not null), then the atoms.
void binbuf_insert(vyr_binbuf* b, vyr_symbol* s, long argc, const vyr_atom* argv);
// Reads the atom at (*msg, *index) into *a and moves both on (start both at 0).
// Returns 0 when it read an atom, 1 past the end.
long binbuf_getatom(vyr_binbuf* b, long* msg, long* index, vyr_atom* a);
long binbuf_getmessagecount(vyr_binbuf* b);
// Atoms of message i (owned by the list, valid until it changes); returns 0, or 1 past the end.
long binbuf_getmessage(vyr_binbuf* b, long i, long* argc, vyr_atom** argv);
// Evaluates every message: the first atom (a symbol) names the receiver, its bound object; the
// second is the selector (a number sends int, float or list). "#N CLASS ARGS..." creates an
// object of CLASS (box namespace first) with ARGS. A message to an unbound name is a console
// error; evaluation goes on. Returns 0.
vyr_err binbuf_eval(vyr_binbuf* b, long argc, vyr_atom* argv, void* to);
// Reads (appending) / writes the list from / to a file: binary 0 the text form, 1 the binary
// form.
// Returns 0, or non-zero (nothing posted; the list is unchanged on a failed read).
vyr_err binbuf_read(vyr_binbuf* b, const char* name, short path, short binary);
vyr_err binbuf_write(vyr_binbuf* b, const char* name, short path, short binary);
// Text form of the whole list; the caller frees *text with sysmem_freeptr.
vyr_err binbuf_totext(vyr_binbuf* b, char** text, long* size);
// Parses text in the text form (size < 0: up to its terminating zero) and appends its
// messages; returns 0, or non-zero with the list unchanged.
vyr_err binbuf_fromtext(vyr_binbuf* b, const char* text, long size);

// ---------------------------------------------------------------------------------------------
// Folders are identified by short ids; 0 means "the name as given": absolute, or relative to
// the default folder.

// The default folder (set by the runner's --dir).
short defvolume(void);
// Finds `name` (a file name, or a path) in the default folder and the folders searched
// for patches. On success sets *outpath and *outtype (from the file's contents: 'Midi',
// 'vyrb', else 'TEXT') and returns 0; non-zero when not found or not of the accepted types
// (numtypes 0 accepts any). `name` may be rewritten to the bare file name (VYR_MAX_FILENAME).
short locatefile_extended(char* name, short* outpath, vyr_fourcc* outtype,
                          const vyr_fourcc* typelist, short numtypes);
// Full path of name in folder path into buf (VYR_MAX_FILENAME or larger). Returns 0.
short path_topathname(short path, const char* name, char* buf, long size);
// Folder id of a directory (created on demand); returns 0 and *path, or non-zero.
short path_frompathname(const char* dirname, short* path);

// ---------------------------------------------------------------------------------------------
// Files

typedef struct vyr_file* vyr_filehandle;
#define VYR_PERM_READ 1
#define VYR_PERM_WRITE 2
#define VYR_PERM_RW 3
// Opens an existing file. Returns 0 and *fh, or an error code.
short path_opensysfile(const char* name, short path, vyr_filehandle* fh, short perm);
// Creates (or truncates) a file of the given type for writing. Returns 0 and *fh, or a code.
short path_createsysfile(const char* name, short path, vyr_fourcc type, vyr_filehandle* fh);
// Reads up to *count bytes; *count := bytes read (0 at the end). Returns 0 or an error code.
vyr_err sysfile_read(vyr_filehandle fh, long* count, void* buf);
// Writes *count bytes; *count := bytes written. Returns 0, or an error code when not all
// were written.
vyr_err sysfile_write(vyr_filehandle fh, long* count, const void* buf);
vyr_err sysfile_getpos(vyr_filehandle fh, long* pos);
#define VYR_SYSFILE_FROMSTART 0
vyr_err sysfile_setpos(vyr_filehandle fh, long mode, long pos);
vyr_err sysfile_geteof(vyr_filehandle fh, long* size);
// Closes and frees the handle. Returns 0, or an error code when buffered data could not be
// written.
vyr_err sysfile_close(vyr_filehandle fh);

// ---------------------------------------------------------------------------------------------
// Dialogs. Headless hosts answer them from a queue of prepared answers. Each returns 0 when
// the user chose a file (name, folder and type set), non-zero when cancelled.

short open_dialog(char* name, short* path, vyr_fourcc* type, const vyr_fourcc* typelist,
                  short numtypes);
// `name` holds the offered name on entry and the chosen one on return.
short saveasdialog_extended(char* name, short* path, vyr_fourcc* type,
                            const vyr_fourcc* typelist, short numtypes);
// Lets the next save dialog add the chosen type's extension to the name.
void saveas_autoextension(char on);

#ifdef __cplusplus
}
#endif

#endif
