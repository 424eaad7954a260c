// A tiny stand-in apploader for testing the emulated boot ROM itself: it
// follows the apploader calling interface and lets the disc choose, through
// a control block at disc offset 0x8000, which behaviour the boot ROM sees.

typedef unsigned int u32;
typedef void (*report_fn)(const char* format, ...);
typedef void (*init_fn)(report_fn);
typedef int (*main_fn)(u32*, u32*, u32*);
typedef u32 (*close_fn)(void);

enum mode {
  mode_load = 0,         // one read as the control block says, then finish
  mode_stop = 1,         // report, rumble, endless loop
  mode_hang = 2,         // loop forever without a branch to itself
  mode_bad_access = 3,   // load from unmapped memory
  mode_half_request = 4, // return 1 with only the length stored
  mode_bare_load = 5,    // the read of mode_load, without cache maintenance
  mode_time_base = 6,    // read the time base and the decrementer, then finish
  mode_many_reads = 7,   // control[1] reads of control[2] bytes to control[3], then finish
};

// Control block: mode, length, disc offset, address, entry point.
static u32 control[8] __attribute__((aligned(32))) = {0xFFFFFFFF};
static u32 step = 1;
static u32 reads_made = 0;
static report_fn report = (report_fn)1;

static void write_register(u32 value, volatile u32* address) { *address = value; }

static void invalidate(void* start, u32 length) {
  char* p = (char*)start;
  for (u32 i = 0; i < length; i += 32) __asm__ volatile("dcbi 0,%0" : : "r"(p + i) : "memory");
  __asm__ volatile("sync" : : : "memory");
}

static void invalidate_code(void* start, u32 length) {
  char* p = (char*)start;
  for (u32 i = 0; i < length; i += 32) __asm__ volatile("icbi 0,%0" : : "r"(p + i) : "memory");
  __asm__ volatile("sync; isync" : : : "memory");
}

__attribute__((noinline)) void stop_here(const char* text) {
  if (report) report(text);
  write_register(0x00400001, (volatile u32*)0xCC006400);
  write_register(0x80000000, (volatile u32*)0xCC006438);
  for (;;) {
  }
}

static void hang(void) {
  volatile u32 counter = 0;
  for (;;) counter = counter + 1;
}

static void init(report_fn routine) {
  report = routine;
  step = 1;
  if (report) report("test loader %s %d %x %08X %c %5s|%-3d|%%\n", "ok", -5, 0xBEEFu, 0x1234u, 'Z', "ab", 7);
}

static int main_step(u32* address, u32* length, u32* offset) {
  if (report) report("step %d\n", step);
  if (step == 1) {
    *address = (u32)control;
    *length = 32;
    *offset = 0x8000;
    invalidate(control, 32);
    step = 2;
    return 1;
  }
  if (step == 2) {
    switch (control[0]) {
      case mode_load:
        *address = control[3];
        *length = control[1];
        *offset = control[2];
        invalidate((void*)control[3], control[1]);
        invalidate_code((void*)control[3], control[1]);
        step = 3;
        return 1;
      case mode_bare_load:
        *address = control[3];
        *length = control[1];
        *offset = control[2];
        step = 3;
        return 1;
      case mode_time_base: {
        u32 before, after, upper, left;
        __asm__ volatile("mftb %0" : "=r"(before));
        for (volatile u32 i = 0; i < 1000; i = i + 1) {
        }
        __asm__ volatile("mftb %0" : "=r"(after));
        __asm__ volatile("mftbu %0" : "=r"(upper));
        __asm__ volatile("mtdec %0" : : "r"(100000u));
        for (volatile u32 i = 0; i < 1000; i = i + 1) {
        }
        __asm__ volatile("mfdec %0" : "=r"(left));
        if (report) report("time base %u %u %u decrementer %u\n", before, after, upper, left);
        break;
      }
      case mode_stop:
        stop_here("test loader stops\n");
        break;
      case mode_hang:
        hang();
        break;
      case mode_bad_access:
        return (int)*(volatile u32*)0x70000000;
      case mode_half_request:
        *length = 32;
        return 1;
      case mode_many_reads:
        if (reads_made < control[1]) {
          *address = control[3];
          *length = control[2];
          *offset = 0x9000;
          ++reads_made;
          return 1;
        }
        break;
    }
  }
  *(volatile u32*)0x80000020 = 0x0D15EA5E;
  __asm__ volatile("dcbf 0,%0; sync" : : "r"(0x80000020) : "memory");
  *length = 0;
  step = 4;
  return 0;
}

static u32 close(void) { return control[4]; }

__attribute__((section(".text.entry"))) void loader_entry(init_fn* init_out, main_fn* main_out,
                                                          close_fn* close_out) {
  step = 0;
  *init_out = init;
  *main_out = main_step;
  *close_out = close;
}
