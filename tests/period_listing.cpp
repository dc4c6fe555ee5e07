/* period_listing.cpp -- a program as a magazine listing would have it: mode 13h from the BIOS,
 * the palette through the DAC's ports, a colour cycle locked to the vertical retrace, a title
 * through the BIOS teletype, the mouse, the keyboard through interrupt 16h and the time of day
 * through 1Ah. Only its includes differ from the original's (<dos.h>, <conio.h>, <stdio.h>).
 *
 * What the test looks for: bars of colours 1..63 across rows 40..159, a red ramp in 1..63 that
 * turns one step each retrace, "PERIOD LISTING" in white (255) on row 1, a yellow (254) box
 * where the left button went down, and after a key a line saying what it saw.
 */
#include "pc.h"

#define VIDEO      0x10
#define KEYBOARD   0x16
#define TIMER      0x1A
#define MOUSE      0x33
#define PEL_WRITE  0x3C8
#define PEL_DATA   0x3C9
#define STATUS     0x3DA
#define RETRACE    0x08
#define WHITE      255
#define YELLOW     254

static unsigned char ramp[63][3];

static void set_mode(int mode)
{
    union REGS r;
    r.x.ax = mode;
    int86(VIDEO, &r, &r);
}

static long ticks(void)
{
    union REGS r;
    r.h.ah = 0;
    int86(TIMER, &r, &r);
    return ((long)r.x.cx << 16) | r.x.dx;
}

static void wait_retrace(void)
{
    while (inp(STATUS) & RETRACE);      /* let a retrace in progress end */
    while (!(inp(STATUS) & RETRACE));   /* and catch the next from its start */
}

/* Colours 1..63 from the ramp, starting `turn` places in. */
static void load_ramp(int turn)
{
    int i;
    outp(PEL_WRITE, 1);
    for (i = 0; i < 63; i++) {
        unsigned char *c = ramp[(i + turn) % 63];
        outp(PEL_DATA, c[0]);
        outp(PEL_DATA, c[1]);
        outp(PEL_DATA, c[2]);
    }
}

static void print_at(int row, int col, const char *s, int colour)
{
    union REGS r;
    r.h.ah = 0x02; r.h.bh = 0; r.h.dh = row; r.h.dl = col;
    int86(VIDEO, &r, &r);
    while (*s) {
        r.h.ah = 0x0E; r.h.al = *s++; r.h.bl = colour;
        int86(VIDEO, &r, &r);
    }
}

static void box(int x, int y, int colour)
{
    union REGS r;
    int i, j;
    for (j = -2; j <= 2; j++)
        for (i = -2; i <= 2; i++) {
            r.h.ah = 0x0C; r.h.al = colour; r.h.bh = 0;
            r.x.cx = x + i; r.x.dx = y + j;
            int86(VIDEO, &r, &r);
        }
}

static int Listing(void)
{
    union REGS r;
    unsigned char *screen = pc::video_memory;
    long start;
    int x, y, turn = 0, mouse, boxes = 0;
    unsigned key;

    set_mode(0x13);
    start = ticks();
    for (x = 0; x < 63; x++) { ramp[x][0] = x; ramp[x][1] = 0; ramp[x][2] = 0; }
    load_ramp(0);
    outp(PEL_WRITE, WHITE);
    outp(PEL_DATA, 63); outp(PEL_DATA, 63); outp(PEL_DATA, 63);
    r.x.ax = 0x1010; r.x.bx = YELLOW;   /* one register through the BIOS */
    r.h.dh = 63; r.h.ch = 63; r.h.cl = 0;
    int86(VIDEO, &r, &r);
    for (y = 40; y < 160; y++)
        for (x = 0; x < 320; x++)
            screen[y * 320 + x] = 1 + x * 63 / 320;
    print_at(1, 13, "PERIOD LISTING", WHITE);

    r.x.ax = 0;
    int86(MOUSE, &r, &r);
    mouse = r.x.ax == 0xFFFF;

    for (;;) {
        wait_retrace();
        load_ramp(++turn);
        if (mouse) {
            r.x.ax = 5; r.x.bx = 0;     /* presses of the left button */
            int86(MOUSE, &r, &r);
            if (r.x.bx) { box(r.x.cx / 2, r.x.dx, YELLOW); boxes++; }
        }
        r.h.ah = 0x01;
        int86(KEYBOARD, &r, &r);
        if (!(r.x.flags & 0x40)) break; /* ZF clear: a key is waiting */
    }
    r.h.ah = 0x00;
    int86(KEYBOARD, &r, &r);
    key = r.x.ax;

    set_mode(0x03);
    pc::printf("key %04X after %ld ticks, %d turns, %d boxes\n", key, ticks() - start, turn, boxes);
    return 0;
}

int main(int argc, char **argv) { return pc::run(argc, argv, Listing); }
