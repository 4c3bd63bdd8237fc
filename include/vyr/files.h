// Message lists, folders, files and file dialogs: main thread only, each call says so (the
// file messages of a module defer their work to it).
#ifndef VYR_FILES_H
#define VYR_FILES_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Message lists: a sequence of messages of atoms. An object: free with freeobject/object_free.

typedef struct vyr_binbuf vyr_binbuf;
// The list is the caller's. Main thread.
vyr_binbuf* binbuf_new(void);
// Appends one message built from the letters of fmt: "s" a vyr_symbol*, "l" a vyr_long,
// "f" a double, "a" a const vyr_atom*. Without memory for it the message is lost and the
// list remembers it: binbuf_write and binbuf_finish then fail with VYR_ERR_OUT_OF_MEM.
// Main thread.
void binbuf_vinsert(vyr_binbuf* b, const char* fmt, ...);
// Appends one message: the symbol s (when not null), then the atoms.
// The atoms are copied. Main thread.
void binbuf_insert(vyr_binbuf* b, vyr_symbol* s, long argc, const vyr_atom* argv);
// Reads the atom at (*msg, *index) into *a and moves both on (start both at 0).
// Returns 0 when it read an atom, 1 past the end.
// Main thread.
long binbuf_getatom(vyr_binbuf* b, long* msg, long* index, vyr_atom* a);
// Main thread.
long binbuf_getmessagecount(vyr_binbuf* b);
// Atoms of message i (owned by the list, valid until it changes); returns 0, or 1 past the end.
// Main thread.
long binbuf_getmessage(vyr_binbuf* b, long i, long* argc, vyr_atom** argv);
// Evaluates every message: the first atom (a symbol) names the receiver, its bound object; the
// second is the selector (a number sends int, float or list). "#N CLASS ARGS..." creates an
// object of CLASS (box namespace first) with ARGS. A message to an unbound name is a console
// error; evaluation goes on. Returns 0.
// The messages run on the calling thread. Main thread.
vyr_err binbuf_eval(vyr_binbuf* b, long argc, vyr_atom* argv, void* to);
// Reads (appending) / writes the list from / to a file: binary 0 the text form, 1 the binary
// form.
// Returns 0, or non-zero (nothing posted; the list is unchanged on a failed read).
// Main thread, both.
vyr_err binbuf_read(vyr_binbuf* b, const char* name, short path, short binary);
vyr_err binbuf_write(vyr_binbuf* b, const char* name, short path, short binary);
// A message list that writes itself to a text file as it is filled, for lists too long to
// hold in memory (a saved sequence of millions of events): each message inserted
// (binbuf_vinsert, binbuf_insert) is written in text form at once and not kept, so the list
// reads back as empty. The file `name` in folder `path` is made under a temporary name and
// gets its own from binbuf_finish. Returns null with *err set when it cannot be created. Free
// it with freeobject; freed unfinished, it leaves no file and the one that was there stays.
// Main thread.
vyr_binbuf* binbuf_new_textfile(const char* name, short path, vyr_err* err);
// Ends a list made by binbuf_new_textfile: writes out the rest and gives the file its name.
// Returns 0, VYR_ERR_OUT_OF_MEM when a message could not be written for want of memory, or
// the first error of a write; on an error the file that was there stays and no temporary file
// is left. On any other list it returns the error of an earlier insert (0 when none).
// Main thread.
vyr_err binbuf_finish(vyr_binbuf* b);
// Text form of the whole list; the caller frees *text with sysmem_freeptr.
// Main thread.
vyr_err binbuf_totext(vyr_binbuf* b, char** text, long* size);
// Parses text in the text form (size < 0: up to its terminating zero) and appends its
// messages; returns 0, or non-zero with the list unchanged.
// Main thread.
vyr_err binbuf_fromtext(vyr_binbuf* b, const char* text, long size);

// ---------------------------------------------------------------------------------------------
// Folders are identified by short ids; 0 means "the name as given": absolute, or relative to
// the default folder.

// The default folder (set by the runner's --dir).
// Main thread.
short defvolume(void);
// Finds `name` (a file name, or a path) in the default folder and the folders searched
// for patches. On success sets *outpath and *outtype (from the file's contents: 'Midi',
// 'vyrb', else 'TEXT') and returns 0; non-zero when not found or not of the accepted types
// (numtypes 0 accepts any). `name` may be rewritten to the bare file name (VYR_MAX_FILENAME).
// Main thread.
short locatefile_extended(char* name, short* outpath, vyr_fourcc* outtype,
                          const vyr_fourcc* typelist, short numtypes);
// The folders locatefile_extended searches a relative name in, in order, as full paths joined
// by ", ", into buf (a list too long ends in "..."). Returns 0, non-zero for a bad buffer.
// Main thread.
short locatefile_searched(char* buf, long size);
// Full path of name in folder path into buf (VYR_MAX_FILENAME or larger). Returns 0.
// Main thread.
short path_topathname(short path, const char* name, char* buf, long size);
// Folder id of a directory (created on demand); returns 0 and *path, or non-zero.
// Main thread.
short path_frompathname(const char* dirname, short* path);

// ---------------------------------------------------------------------------------------------
// Files

typedef struct vyr_file* vyr_filehandle;
#define VYR_PERM_READ 1
#define VYR_PERM_WRITE 2
#define VYR_PERM_RW 3
// Opens an existing file. Returns 0 and *fh, or an error code.
// The handle is the caller's until sysfile_close or sysfile_discard. Main thread.
short path_opensysfile(const char* name, short path, vyr_filehandle* fh, short perm);
// Creates (or truncates) a file of the given type for writing. Returns 0 and *fh, or a code.
// Main thread.
short path_createsysfile(const char* name, short path, vyr_fourcc type, vyr_filehandle* fh);
// Reads up to *count bytes; *count := bytes read (0 at the end). Returns 0 or an error code.
// Main thread.
vyr_err sysfile_read(vyr_filehandle fh, long* count, void* buf);
// Writes *count bytes; *count := bytes written. Returns 0, or an error code when not all
// were written. Main thread.
vyr_err sysfile_write(vyr_filehandle fh, long* count, const void* buf);
// The position, moving it, and the file's size: 0 or an error code. Main thread.
vyr_err sysfile_getpos(vyr_filehandle fh, long* pos);
#define VYR_SYSFILE_FROMSTART 0
vyr_err sysfile_setpos(vyr_filehandle fh, long mode, long pos);
vyr_err sysfile_geteof(vyr_filehandle fh, long* size);
// The system's reason for an error code of the file calls ("Permission denied"); never null.
// Owned by the host; lives forever. Any thread.
const char* sysfile_errorstring(long err);
// Closes and frees the handle. Returns 0, or an error code when buffered data could not be
// written.
// Main thread.
vyr_err sysfile_close(vyr_filehandle fh);
// Closes and frees the handle of a file made by path_createsysfile without keeping it (after
// a failure half-way): what was written is removed and the file that was there before stays.
// A device or pipe, written in place, keeps what it got. Returns 0, or an error code.
// Main thread.
vyr_err sysfile_discard(vyr_filehandle fh);

// ---------------------------------------------------------------------------------------------
// Dialogs. Headless hosts answer them from a queue of prepared answers. Each returns 0 when
// the user chose a file (name, folder and type set), non-zero when cancelled.

// Main thread.
short open_dialog(char* name, short* path, vyr_fourcc* type, const vyr_fourcc* typelist,
                  short numtypes);
// `name` holds the offered name on entry and the chosen one on return. Main thread.
short saveasdialog_extended(char* name, short* path, vyr_fourcc* type, const vyr_fourcc* typelist,
                            short numtypes);
// Lets the next save dialog add the chosen type's extension to the name.
// Main thread.
void saveas_autoextension(char on);

#ifdef __cplusplus
}
#endif

#endif
