// Built without debug information: a frame here has a symbol but no line.
namespace crashprobe {

__attribute__((noinline)) int store_without_lines(int* p) {
    *p = 7;
    return p[1];
}

}  // namespace crashprobe
