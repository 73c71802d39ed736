/* Preloaded into the demo by the comparison test: the calendar clock reads
 * one fixed moment, so that two runs draw the same clock. */
#include <time.h>

time_t time(time_t* out) {
    const time_t t = 1700000000;
    if (out) *out = t;
    return t;
}
