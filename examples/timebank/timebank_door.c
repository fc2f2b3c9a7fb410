/* A time bank, written in C on the kit's C face: a caller puts minutes of
 * today's time into his account, or takes minutes out on another day. Every
 * node shares one bank file; a node takes its lock before it changes it.
 *
 *   timebank_door [/F=<bank file>] /D=<drop file or its directory>
 *
 * The bank file (default TIMEBANK.TXT in the current directory) holds
 * "minutes name" lines, one per caller.
 */
#include <dudazir/dudazir_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_ACCOUNTS 500
#define MAX_BANKED 600 /* minutes an account may hold */
#define LOCK_WAIT 1000 /* hundredths: ten seconds for another node to finish */
#define NAME_ROOM 64

struct account {
  long minutes;
  char name[NAME_ROOM];
};

static struct account accounts[MAX_ACCOUNTS];
static int account_count;
static const char* bank_file = "TIMEBANK.TXT";

static void read_bank(void) {
  char line[128];
  FILE* f = fopen(bank_file, "rb");
  account_count = 0;
  if (!f) return; /* no bank yet: no accounts */
  while (account_count < MAX_ACCOUNTS && fgets(line, sizeof line, f)) {
    struct account* a = &accounts[account_count];
    int used = 0;
    line[strcspn(line, "\r\n")] = '\0';
    if (sscanf(line, "%ld %n", &a->minutes, &used) != 1 || line[used] == '\0') continue;
    snprintf(a->name, sizeof a->name, "%s", line + used);
    ++account_count;
  }
  fclose(f);
}

static int write_bank(void) {
  const size_t room = (size_t)account_count * (NAME_ROOM + 32) + 1;
  char* text = malloc(room);
  size_t len = 0;
  int i, error;
  if (!text) return 8;
  for (i = 0; i < account_count; ++i)
    len += (size_t)snprintf(text + len, room - len, "%ld %s\r\n", accounts[i].minutes, accounts[i].name);
  error = dz_replace_file(bank_file, text, len);
  free(text);
  return error;
}

static struct account* find_account(const char* name) {
  int i;
  for (i = 0; i < account_count; ++i)
    if (strcmp(accounts[i].name, name) == 0) return &accounts[i];
  return NULL;
}

static long balance_of(const char* name) {
  struct account* a;
  read_bank();
  a = find_account(name);
  return a ? a->minutes : 0;
}

/* Adds change (negative: takes out) to the caller's account under the lock;
 * 0 when done, else why not. */
static const char* change_balance(const char* name, long change) {
  int error = 0;
  struct account* a;
  const char* why = NULL;
  char lock_file[300];
  dz_lock* lock;
  /* The lock is a file of its own: the bank file is replaced by a new one. */
  snprintf(lock_file, sizeof lock_file, "%s.LCK", bank_file);
  lock = dz_lock_acquire(lock_file, LOCK_WAIT, &error);
  if (!lock) return "The bank is busy; please try again later.";
  read_bank(); /* read again under the lock: another node may have changed it */
  a = find_account(name);
  if (!a && account_count < MAX_ACCOUNTS) {
    a = &accounts[account_count++];
    a->minutes = 0;
    snprintf(a->name, sizeof a->name, "%s", name);
  }
  if (!a)
    why = "The bank is full.";
  else if (a->minutes + change < 0 || a->minutes + change > MAX_BANKED)
    why = "Your account cannot take that.";
  else {
    a->minutes += change;
    if (write_bank() != 0) why = "The bank could not write its book.";
  }
  dz_lock_release(lock);
  return why;
}

/* Asks for a number of minutes up to most; 0 when none. */
static long ask_minutes(long most) {
  char typed[8];
  dz_field field = dz_field_of_width(4);
  field.allowed = "0123456789";
  field.foreground = 14; /* yellow on blue */
  field.background = 1;
  dz_emit_format("How many minutes (at most %ld)? ", most);
  if (!dz_input_line(&field, typed, sizeof typed)) return 0;
  dz_emit_text("\r\n");
  return strtol(typed, NULL, 10) > most ? -1 : strtol(typed, NULL, 10);
}

int main(int argc, char** argv) {
  char name[NAME_ROOM];
  int i;
  for (i = 1; i < argc; ++i)
    if ((strncmp(argv[i], "/F=", 3) == 0 || strncmp(argv[i], "/f=", 3) == 0) && argv[i][3]) bank_file = argv[i] + 3;
  dz_start_door(argc, argv);
  dz_set_door_version("1.0");
  dz_parse_command_line();
  dz_read_host_files();
  dz_write_node_activity("At the time bank");
  dz_caller_text("user_name", name, sizeof name);

  for (;;) {
    long left = dz_minutes_left(), banked = balance_of(name), minutes;
    const char* why = NULL;
    int choice;
    dz_clear_screen();
    dz_draw_box(2, 10, 5, 50, "The Time Bank", NULL);
    dz_goto(3, 13);
    dz_emit_format("@X1FAccount of %s", name);
    dz_goto(4, 13);
    dz_emit_format("@X1BIn the bank: @X1E%ld@X1B minutes, left today: @X1E%ld", banked, left);
    dz_goto(8, 1);
    dz_emit_text("@X07(D)eposit, (W)ithdraw or (Q)uit? ");
    choice = dz_ask_choice("DWQ", 'Q');
    if (choice == 'Q' || choice == 0) break;
    if (choice == 'D') {
      minutes = ask_minutes(left > 5 ? left - 5 : 0); /* five minutes stay, to leave the door */
      if (minutes > 0 && !(why = change_balance(name, minutes))) dz_take_time((int32_t)minutes);
    } else {
      minutes = ask_minutes(banked);
      if (minutes > 0 && !(why = change_balance(name, -minutes))) dz_give_time((int32_t)minutes);
    }
    if (minutes < 0) why = "That is more than you have.";
    if (why) {
      dz_write_colour(0, 12, why);
    } else if (minutes > 0) {
      char line[160];
      snprintf(line, sizeof line, "timebank: %s %s %ld minutes", name, choice == 'D' ? "deposited" : "withdrew",
               minutes);
      dz_door_log(line);
      dz_emit_format("@X0ADone: %ld minutes %s.", minutes, choice == 'D' ? "banked" : "taken out");
    }
    dz_emit_text("@X07\r\nPress any key...");
    dz_get_key();
  }
  dz_emit_text("\r\n");
  dz_close_session();
  dz_end_program(0);
}
