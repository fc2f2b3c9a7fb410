/* The dudazir door kit for C (C99) and for other languages through their
 * foreign-function interfaces: the calls of <dudazir/dudazir.h> with C types,
 * each named dz_ and the C++ call's name in lower case with underscores.
 *
 * Texts are NUL-terminated bytes of code page 437. A text sent in one call is
 * at most 255 bytes (a longer one is cut), but dz_emit_format sends a result
 * of any length. Any call that sends or waits may end the program, as in C++:
 * the caller gone, the time limit, inactivity, the sysop's hang-up.
 *
 *   #include <dudazir/dudazir_c.h>
 *   int main(int argc, char** argv) {
 *     dz_start_door(argc, argv);
 *     dz_set_door_version("1.0");
 *     dz_parse_command_line();
 *     dz_read_host_files();
 *     dz_clear_screen();
 *     dz_emit_format("@X0EHello, %s!\r\n", name);   // the name is shown as it stands
 *     dz_get_key();
 *     dz_close_session();
 *     dz_end_program(0);
 *   }
 *
 * Built with  cc door.c $(pkg-config --cflags --libs dudazir-c)  (the kit is
 * C++: the C++ run time comes with it).
 */
#ifndef DUDAZIR_DUDAZIR_C_H
#define DUDAZIR_DUDAZIR_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define DZ_NORETURN __attribute__((noreturn))
#define DZ_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define DZ_NORETURN
#define DZ_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- Starting and ending a door --- */

/* The real Linux services and the kit's defaults; first of all. */
void dz_start_door(int argc, char** argv);
/* The text @VERSION@ shows. */
void dz_set_door_version(const char* version);
/* The kit's switches (/B /P /N /L /D= /?); opens the caller's line. */
void dz_parse_command_line(void);
/* The session record and the host's files. */
void dz_read_host_files(void);
/* The session record back to the host; the normal end calls it before dz_end_program(0). */
void dz_close_session(void);
/* Every other end: the BeforeExit hook, the node activity file deleted, the record written back. */
DZ_NORETURN void dz_kit_exit(int code);
/* Ends the program with the exit code. */
DZ_NORETURN void dz_end_program(int code);

/* The kit's hooks a door may replace (dudazir/hooks.h); NULL does nothing. */
enum dz_hook {
  DZ_HOOK_ON_USER_EDIT,
  DZ_HOOK_ON_CHAT,
  DZ_HOOK_BEFORE_RUN,
  DZ_HOOK_BEFORE_EXIT,
  DZ_HOOK_ON_HELP,
  DZ_HOOK_ON_CARRIER_LOST,
  DZ_HOOK_ON_IDLE
};
/* 0, or -1 for a hook number that is none of them. */
int dz_set_hook(int hook, void (*procedure)(void));

/* --- The session --- */

int32_t dz_session_speed(void); /* bit/s; 0 for a local session */
int dz_com_port(void);          /* from 1; 0 for a local session */
int dz_node_number(void);
int dz_local_mode(void);      /* 1 when nobody is on the line */
int dz_caller_has_ansi(void); /* 1 when the session says the caller's terminal shows ANSI */
int32_t dz_minutes_left(void);
void dz_give_time(int32_t minutes);
void dz_take_time(int32_t minutes);

/* A field of the session record (EXITINFO.BBS, dudazir/host_records.h) by
 * its name: "user_name", "handle", "location", "security", "minutes_left",
 * ... The text of a field (numbers in decimal) into out, NUL-terminated and
 * cut to size - 1; its whole length, or -1 for a name that is no field. */
int dz_caller_text(const char* field, char* out, size_t size);
/* A number field's value; 0 for a text field or a name that is no field. */
long dz_caller_number(const char* field);
/* Changes a field (it goes back to the host with the record): 0, or -1 for a
 * name that is no field or a value of the wrong kind. */
int dz_set_caller_text(const char* field, const char* text);
int dz_set_caller_number(const char* field, long value);
/* The same for the configuration record (CONFIG.RA), read only: "system_name", "sysop_name", ... */
int dz_config_text(const char* field, char* out, size_t size);
long dz_config_number(const char* field);

/* USERDOES.<node>: what this node's caller is doing. */
void dz_write_node_activity(const char* text);
/* A line in the host's log only (nothing without one). */
void dz_write_log(const char* text);
/* A line in the host's log, else on standard error. */
void dz_door_log(const char* text);

/* --- Output to the caller and the sysop's screen --- */

/* The text with its @-codes and colour codes expanded ("@X1E" yellow on blue). */
void dz_emit_text(const char* text);
/* The text as it stands: nothing in it acts as a code (what callers typed). */
void dz_emit_literal(const char* text);
/* printf's conversions (%d %s %x %5.2f %-10s %c %% ...): the format's own
 * text keeps its @-codes and colour codes, every argument is shown as it
 * stands (an ESC in it as "^["). Widths and precisions above 255 count as
 * 255; %n writes nothing. */
void dz_emit_format(const char* format, ...) DZ_PRINTF(1, 2);
/* Sets the PC colours (0-15 on 0-7), then sends the text. */
void dz_write_colour(int background, int foreground, const char* text);
void dz_set_colour(int background, int foreground);
void dz_clear_screen(void);
/* Moves the cursor of both screens, 1-based. */
void dz_goto(int row, int column);

/* --- Keys --- */

/* The key codes of dudazir/key_codes.h. */
enum dz_key {
  DZ_KEY_HOT_KEY_DONE = 2,
  DZ_KEY_BACKSPACE = 8,
  DZ_KEY_ENTER = 13,
  DZ_KEY_ESCAPE = 27,
  DZ_KEY_F1 = 315,
  DZ_KEY_HOME = 327,
  DZ_KEY_UP = 328,
  DZ_KEY_PAGE_UP = 329,
  DZ_KEY_LEFT = 331,
  DZ_KEY_RIGHT = 333,
  DZ_KEY_END = 335,
  DZ_KEY_DOWN = 336,
  DZ_KEY_PAGE_DOWN = 337,
  DZ_KEY_INSERT = 338,
  DZ_KEY_DELETE = 339
};
/* Waits for a key from either side: a character 0-255, or a DZ_KEY_ code. */
int32_t dz_get_key(void);
/* Waits, ending early on a key (which stays unread), in hundredths of a second. */
void dz_delay_any_key(int32_t hundredths);
void dz_delay_fixed(int32_t hundredths);

/* --- Asking the caller --- */

/* A field on the caller's screen at the cursor (dudazir/prompts.h). */
typedef struct dz_field {
  int width;      /* 1-255, cut to the row */
  int foreground; /* -1: the colours as they stand */
  int background;
  const char* allowed; /* NULL or "": every printable character */
  char fill;
  char mask; /* 0: show what is typed */
} dz_field;
/* A field of that width, the colours as they stand, every printable
 * character, blanks as fill, no mask. */
dz_field dz_field_of_width(int width);
/* Reads a line into out (NUL-terminated, at most size - 1 characters):
 * 1 when the caller ended it with Enter, 0 when he gave up (Esc, or gone),
 * out then empty. */
int dz_input_line(const dz_field* field, char* out, size_t size);
/* The same on the value in text, edited in place; given up, text keeps it. */
int dz_edit_field(const dz_field* field, char* text, size_t size);
/* One of keys, as keys has it, shown with a line end; Enter gives on_enter
 * when that is one of the keys. 0 when the caller is gone. */
int dz_ask_choice(const char* keys, int on_enter);
/* A hot-key menu from the screen `name` (.ANS or .ASC): the first of keys
 * pressed, also while the screen is sent. 0 when there is no such screen. */
int dz_show_menu(const char* name, const char* keys);

/* --- Screens --- */

enum dz_screen_result { DZ_SCREEN_SHOWN, DZ_SCREEN_NOT_FOUND, DZ_SCREEN_STOPPED };
/* name.ANS for a caller with ANSI, name.ASC for others (dudazir/screens.h);
 * paged: "More (Y/n/=)" after every screenful. A dz_screen_result. */
int dz_show_screen(const char* name, int paged);
/* A text or ANSI file as it is (dudazir/text_files.h): 1 when shown. */
int dz_show_text_file(const char* name, const char* directory);

/* --- Boxes and windows (dudazir/windows.h) --- */

typedef struct dz_box_style {
  int foreground, background, title_foreground;
  int double_line;
} dz_box_style;
/* Light cyan on blue, a yellow title, single lines. */
dz_box_style dz_default_box_style(void);
/* style may be NULL for the default. */
void dz_draw_box(int row, int column, int height, int width, const char* title, const dz_box_style* style);
typedef struct dz_window dz_window;
/* A box that puts back what was under it when closed; NULL without memory. */
dz_window* dz_open_window(int row, int column, int height, int width, const char* title, const dz_box_style* style);
/* Puts the screen back and frees the window; NULL does nothing. */
void dz_close_window(dz_window* window);
/* The cursor to (row, column) of the inside, 1-based. */
void dz_window_goto(const dz_window* window, int row, int column);
void dz_window_clear(const dz_window* window);

/* --- Files every node shares (dudazir/files.h) --- */

typedef struct dz_lock dz_lock;
/* Takes the exclusive lock on a lock file, waiting up to hundredths; NULL
 * when it is not had, with the DOS error in *error (33: another holds it). */
dz_lock* dz_lock_acquire(const char* lock_file, int32_t hundredths, int* error);
/* Releases and frees the lock; NULL does nothing. */
void dz_lock_release(dz_lock* lock);
/* Replaces a file by a whole new one: 0, or the DOS error (the old one kept). */
int dz_replace_file(const char* path, const void* bytes, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* DUDAZIR_DUDAZIR_C_H */
