// The WAV file of the sound: a 44-byte RIFF header, then the chip's stereo
// frames as little-endian 16-bit samples, left first. Written beside its
// target and renamed over it once the header is final, so that the path
// only ever holds a whole file: the old one, or this run's.
#include <cerrno>
#include <climits>

#include "host/output.h"
#include "host/replace_file.h"

namespace {

ReplaceFile wav_target;
FILE* wav_file = nullptr;
char wav_path[PATH_MAX];       // as given, for messages
uint64_t wav_data_bytes = 0;   // 4 per frame, never past wav_limit
uint64_t wav_limit = 0;
bool wav_cut = false;          // the limit dropped sound: said once, the file stays valid
int wav_error = 0;             // errno of the first write that failed (a full disk)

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

int wav_open(const char* path) { return wav_open_limited(path, kWavMaxDataBytes); }

int wav_open_limited(const char* path, uint64_t max_data_bytes) {
    if (wav_file) wav_complete();
    if (replace_begin(&wav_target, path) != 0) {
        replace_write_error(path, errno);
        return -1;
    }
    wav_file = fdopen(wav_target.fd, "wb");
    if (!wav_file) {
        const int error = errno;
        replace_abandon(&wav_target);
        replace_write_error(path, error);
        return -1;
    }
    // replace_begin took the path, so it fits.
    snprintf(wav_path, sizeof wav_path, "%s", path);
    wav_data_bytes = 0;
    wav_limit = max_data_bytes < kWavMaxDataBytes ? max_data_bytes : kWavMaxDataBytes;
    wav_limit -= wav_limit % kWavBytesPerFrame;
    wav_cut = false;
    wav_error = 0;
    wav_write_header(wav_file, 0);
    return 0;
}

void wav_append(const StereoFrame* frames, int count) {
    // After a failed write (a full disk) the file is lost anyway: the run
    // stops spending time on it and wav_complete reports it.
    if (!wav_file || count <= 0 || wav_cut || ferror(wav_file)) return;
    const uint64_t room = (wav_limit - wav_data_bytes) / kWavBytesPerFrame;
    const int fitting = static_cast<uint64_t>(count) > room ? static_cast<int>(room) : count;
    // Byte order is fixed by the format, not by the host; stage a chunk at a
    // time so the stdio buffer sees few calls.
    uint8_t chunk[1024 * kWavBytesPerFrame];
    int done = 0;
    while (done < fitting) {
        int n = fitting - done < 1024 ? fitting - done : 1024;
        for (int i = 0; i < n; ++i) {
            put_le16(chunk + 4 * i, static_cast<uint16_t>(frames[done + i].left));
            put_le16(chunk + 4 * i + 2, static_cast<uint16_t>(frames[done + i].right));
        }
        const size_t bytes = static_cast<size_t>(n) * kWavBytesPerFrame;
        if (fwrite(chunk, 1, bytes, wav_file) != bytes) {
            // Kept now: by the end of the run errno tells of other things.
            wav_error = errno;
            return;
        }
        done += n;
    }
    wav_data_bytes += kWavBytesPerFrame * static_cast<uint64_t>(fitting);
    if (fitting < count) {
        // A longer file would need a header that wraps and no longer says
        // how long the file is; the run's other outputs still go on.
        wav_cut = true;
        fprintf(stderr, "error: %s: a WAV file holds at most 4 GiB of sound; the rest of the run's sound is not in it\n",
                wav_path);
    }
}

int wav_complete() {
    if (!wav_file) return 0;
    FILE* file = wav_file;
    wav_file = nullptr;
    bool placed = false;
    int error = wav_error;
    if (fseek(file, 0, SEEK_SET) == 0) {
        // Below the limit, the size fits the header's 32 bits.
        wav_write_header(file, static_cast<uint32_t>(wav_data_bytes));
        placed = replace_commit(&wav_target, file) == 0;
    } else {
        if (!error) error = errno;
        replace_abandon(&wav_target, file);
    }
    if (!placed) {
        replace_write_error(wav_path, error ? error : errno);
        return -1;
    }
    return wav_cut ? -1 : 0;
}
