/* The raster probe's constants, shared by the guest program (raster_probe.S,
 * through the C preprocessor) and the test that predicts its picture. */
#ifndef TESTS_VIDEO_RASTER_PROBE_H
#define TESTS_VIDEO_RASTER_PROBE_H

#define PROBE_MODE_RUN 0x0070   /* timer interrupt, load on write, load at the blank */
#define PROBE_MODE_HOLD 0x0050  /* the same without load on write */
#define PROBE_FIRST 16808       /* blank to the first split: 33,618 cycles */
#define PROBE_BAND 2722         /* reload written by each split's handler */
#define PROBE_DELAY 20          /* DBRA turns before that write */
#define PROBE_SPLITS 20         /* splits per frame */
#define PROBE_TOP 0x0100        /* backdrop from the blank; split i paints TOP + i */
#define PROBE_LINE_A 180        /* the main loop's first polled line */
#define PROBE_LINE_B 200        /* and its second */
#define PROBE_FIX_TOP 0x0F00    /* palette 0 colour 1 from the blank */
#define PROBE_FIX_A 0x00F0      /* from line A */
#define PROBE_FIX_B 0x000F      /* from line B */

#endif
