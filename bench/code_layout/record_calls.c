// Records which of the program's functions run, in the order they first run.
//
// Preloaded (LD_PRELOAD) into a build compiled with -finstrument-functions,
// where every function calls __cyg_profile_func_enter on entry (glibc's own
// is empty). Only the process whose executable is named by
// KESTRUNE_CALLS_PROGRAM records; every second it rewrites
// KESTRUNE_CALLS_DIR/calls.<pid>.txt with one line per function, the
// function's offset in the executable in hex, first call first.
// Built without instrumentation, so the hook never calls itself.
#define _GNU_SOURCE
#include <limits.h>
#include <link.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { SLOTS = 1 << 18 };

static _Atomic uintptr_t seen[SLOTS];       // open addressing: 0 is empty
static _Atomic uintptr_t first_run[SLOTS];  // the order of first calls
static atomic_uint recorded;
static atomic_bool recording;
static uintptr_t load_bias;
static char output[PATH_MAX];

void __cyg_profile_func_enter(void* function, void* call_site) {
  (void)call_site;
  if (!atomic_load_explicit(&recording, memory_order_relaxed)) {
    return;
  }
  const uintptr_t address = (uintptr_t)function;
  size_t slot = (address >> 4) * 0x9E3779B97F4A7C15ull >> 46;
  for (;;) {
    uintptr_t present = atomic_load_explicit(&seen[slot], memory_order_relaxed);
    if (present == address) {
      return;
    }
    if (present == 0) {
      uintptr_t empty = 0;
      if (atomic_compare_exchange_strong(&seen[slot], &empty, address)) {
        const unsigned index = atomic_fetch_add(&recorded, 1);
        if (index < SLOTS) {
          atomic_store_explicit(&first_run[index], address, memory_order_release);
        }
        return;
      }
      if (empty == address) {
        return;
      }
    }
    slot = (slot + 1) & (SLOTS - 1);
  }
}

void __cyg_profile_func_exit(void* function, void* call_site) {
  (void)function;
  (void)call_site;
}

static void write_calls(void) {
  char partial[PATH_MAX + 8];
  snprintf(partial, sizeof partial, "%s.part", output);
  FILE* file = fopen(partial, "w");
  if (file == NULL) {
    return;
  }
  unsigned count = atomic_load(&recorded);
  if (count > SLOTS) {
    count = SLOTS;
  }
  for (unsigned i = 0; i < count; ++i) {
    const uintptr_t address = atomic_load_explicit(&first_run[i], memory_order_acquire);
    if (address != 0) {
      fprintf(file, "%lx\n", (unsigned long)(address - load_bias));
    }
  }
  fclose(file);
  rename(partial, output);
}

static void* keep_writing(void* unused) {
  (void)unused;
  for (;;) {
    sleep(1);
    write_calls();
  }
  return NULL;
}

static int main_program(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  (void)data;
  load_bias = info->dlpi_addr;  // the first object is the executable
  return 1;
}

__attribute__((constructor)) static void start(void) {
  const char* program = getenv("KESTRUNE_CALLS_PROGRAM");
  const char* folder = getenv("KESTRUNE_CALLS_DIR");
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (program == NULL || folder == NULL || length <= 0) {
    return;
  }
  executable[length] = '\0';
  if (strcmp(executable, program) != 0) {
    return;
  }
  dl_iterate_phdr(main_program, NULL);
  snprintf(output, sizeof output, "%s/calls.%ld.txt", folder, (long)getpid());
  atomic_store(&recording, true);
  pthread_t writer;
  if (pthread_create(&writer, NULL, keep_writing, NULL) == 0) {
    pthread_detach(writer);
  }
}
