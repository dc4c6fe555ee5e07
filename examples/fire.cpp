/* fire.cpp -- the classic fire, written the way the listings of the period were: mode 13h from
 * the BIOS, the palette poured into the DAC through ports 3C8h and 3C9h, and one frame drawn
 * for each vertical retrace, found by watching port 3DAh.
 *
 * The idea: the bottom row is fed with random hot and cold coals; every other pixel takes the
 * average of the pixels below it, a little cooler. Heat rises, spreads and dies away, and a
 * palette running from black through red and yellow to white makes it look like flames.
 *
 * Run it and press a key to end it, or headless:
 *   fire --video none --keys "2s shot:fire.png 100ms a"
 */
#include "pc.h"

#define VIDEO     0x10
#define PEL_WRITE 0x3C8   /* DAC write index: the register the next colour goes to */
#define PEL_DATA  0x3C9   /* DAC data: red, green, blue, six bits each, then the next register */
#define STATUS    0x3DA   /* input status: bit 3 is set while the vertical retrace lasts */
#define RETRACE   0x08
#define WIDTH     320
#define HEIGHT    200

/* The fire's own heat, 0 (cold) to 255 (white hot), two rows more than the screen: the coals
 * live in the two rows below the bottom of the screen, where nobody sees them. */
static unsigned char heat[HEIGHT + 2][WIDTH];

/* A small random generator of our own, so that the fire burns the same way on every run. */
static unsigned long seed = 1;
static int coin(void)
{
    seed = seed * 1103515245UL + 12345UL;
    return (int)((seed >> 16) & 1);
}

static void set_mode(int mode)
{
    union REGS r;
    r.x.ax = mode;
    int86(VIDEO, &r, &r);
}

/* 256 colours straight into the DAC: black to red over the first 64, red to yellow over the next
 * 64, yellow to white over the rest. Set the write index once; the DAC moves on by itself after
 * every third byte. */
static void fire_palette(void)
{
    int i;
    outp(PEL_WRITE, 0);
    for (i = 0; i < 256; i++) {
        int red = i < 64 ? i : 63;
        int green = i < 64 ? 0 : i < 128 ? i - 64 : 63;
        int blue = i < 128 ? 0 : (i - 128) / 2;
        outp(PEL_DATA, red);
        outp(PEL_DATA, green);
        outp(PEL_DATA, blue);
    }
}

/* Waits for the start of the next vertical retrace: first for a retrace in progress to end, then
 * for the next to begin. Drawing then never tears. */
static void wait_retrace(void)
{
    while (inp(STATUS) & RETRACE);
    while (!(inp(STATUS) & RETRACE));
}

/* New coals: runs of hot and cold in the two hidden rows. */
static void stoke(void)
{
    int x, run = 0, hot = 0;
    for (x = 0; x < WIDTH; x++) {
        if (run-- <= 0) {
            hot = coin();
            run = 4 + 4 * coin();
        }
        heat[HEIGHT][x] = heat[HEIGHT + 1][x] = hot ? 255 : 0;
    }
}

/* Each pixel: the average of the three below it and the one two below, a little cooler. */
static void burn(void)
{
    int x, y;
    for (y = 0; y < HEIGHT; y++) {
        for (x = 0; x < WIDTH; x++) {
            int left = heat[y + 1][x > 0 ? x - 1 : x];
            int right = heat[y + 1][x < WIDTH - 1 ? x + 1 : x];
            int sum = left + heat[y + 1][x] + right + heat[y + 2][x];
            int h = sum / 4 - 1;
            heat[y][x] = h > 0 ? h : 0;
        }
    }
}

/* The heat shown: each pixel's colour index is its heat. */
static void show(void)
{
    int x, y;
    for (y = 0; y < HEIGHT; y++)
        for (x = 0; x < WIDTH; x++)
            pc::video_memory[y * WIDTH + x] = heat[y][x];
}

static int fire(void)
{
    set_mode(0x13);
    fire_palette();
    while (!kbhit()) {
        stoke();
        burn();
        wait_retrace();
        show();
    }
    getch();
    set_mode(0x03);
    return 0;
}

int main(int argc, char **argv) { return pc::run(argc, argv, fire); }
