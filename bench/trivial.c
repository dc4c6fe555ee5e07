/* trivial.c -- the reference for start-up: a program that does nothing, linked to libpng and
   giflib as pelbrix is. */
int main(void) { return 0; }
