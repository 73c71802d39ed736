// The WAV file of the sound: a 44-byte RIFF header, then the chip's stereo
// frames as little-endian 16-bit samples, left first.
#include "host/output.h"

namespace {

FILE* wav_file = nullptr;
char wav_path[4096];
uint32_t wav_data_bytes = 0;   // 4 per frame; wraps past 4 GiB (5.4 hours)

constexpr uint32_t kWavRate = 55555;
constexpr uint32_t kWavBytesPerFrame = 4;

void put_le16(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* out, uint32_t v) {
    put_le16(out, v);
    put_le16(out + 2, v >> 16);
}

}  // namespace

void wav_write_header(FILE* file, uint32_t data_bytes) {
    uint8_t h[44];
    h[0] = 'R'; h[1] = 'I'; h[2] = 'F'; h[3] = 'F';
    put_le32(h + 4, data_bytes + 36);
    h[8] = 'W'; h[9] = 'A'; h[10] = 'V'; h[11] = 'E';
    h[12] = 'f'; h[13] = 'm'; h[14] = 't'; h[15] = ' ';
    put_le32(h + 16, 16);                               // format chunk size
    put_le16(h + 20, 1);                                // PCM
    put_le16(h + 22, 2);                                // channels
    put_le32(h + 24, kWavRate);
    put_le32(h + 28, kWavRate * kWavBytesPerFrame);
    put_le16(h + 32, kWavBytesPerFrame);
    put_le16(h + 34, 16);                               // bits per sample
    h[36] = 'd'; h[37] = 'a'; h[38] = 't'; h[39] = 'a';
    put_le32(h + 40, data_bytes);
    fwrite(h, 1, sizeof h, file);
}

int wav_open(const char* path) {
    if (wav_file) wav_complete();
    wav_file = fopen(path, "wb");
    if (!wav_file) {
        fprintf(stderr, "error: cannot write %s\n", path);
        return -1;
    }
    snprintf(wav_path, sizeof wav_path, "%s", path);
    wav_data_bytes = 0;
    wav_write_header(wav_file, 0);
    return 0;
}

void wav_append(const StereoFrame* frames, int count) {
    // After a failed write (a full disk) the file is lost anyway: the run
    // stops spending time on it and wav_complete reports it.
    if (!wav_file || count <= 0 || ferror(wav_file)) return;
    // Byte order is fixed by the format, not by the host; stage a chunk at a
    // time so the stdio buffer sees few calls.
    uint8_t chunk[1024 * kWavBytesPerFrame];
    int done = 0;
    while (done < count) {
        int n = count - done < 1024 ? count - done : 1024;
        for (int i = 0; i < n; ++i) {
            put_le16(chunk + 4 * i, static_cast<uint16_t>(frames[done + i].left));
            put_le16(chunk + 4 * i + 2, static_cast<uint16_t>(frames[done + i].right));
        }
        fwrite(chunk, 1, static_cast<size_t>(n) * kWavBytesPerFrame, wav_file);
        done += n;
    }
    wav_data_bytes += kWavBytesPerFrame * static_cast<uint32_t>(count);
}

int wav_complete() {
    if (!wav_file) return 0;
    // A file that cannot seek back (a pipe) keeps the header that says no
    // data, which is no complete WAV file either.
    bool write_failed = fseek(wav_file, 0, SEEK_SET) != 0;
    if (!write_failed) wav_write_header(wav_file, wav_data_bytes);
    write_failed = fflush(wav_file) != 0 || ferror(wav_file) != 0 || write_failed;
    const bool close_failed = fclose(wav_file) != 0;
    wav_file = nullptr;
    if (write_failed || close_failed) {
        fprintf(stderr, "error: cannot write %s\n", wav_path);
        return -1;
    }
    return 0;
}
