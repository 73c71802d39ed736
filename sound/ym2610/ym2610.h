// Not yet built: the YM2610.
