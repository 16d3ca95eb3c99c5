// Runs one image-model step on a PPM or PAM picture so that a person can look at it.
//   phototool IN OUT STEP [ARGS]
// IN: P6 (8 or 16 bits) or P7 (RGB or RGB_ALPHA, 8 bits). OUT: P6, or P5 for grey.
// Steps: copy16 | copy8 | to-adobe | to-srgb | grey | ycc | nn W H | ave W H |
//        nn-short N | ave-short N | rotate DEG | lut17 GAMMA | lut33 GAMMA
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/QORImagesRuntime8.h"
#include "phototune/image/TQMath.h"
#include "platform/cli/Help.h"
#include "platform/cli/Options.h"
#include "platform/fs/AtomicFile.h"

namespace {

// The defaults stand for what a P6 header does not say: it has no depth, so three channels must
// already be set. A P7 header overwrites the fields it names.
struct Picture {
  int width = 0, height = 0, channels = 3, maxval = 255;
  std::vector<uint8_t> bytes;  // as in the file (16-bit samples big-endian)
};

// Gives the next word of a header after any white space and whole comment lines. It stops in front
// of the white space that ends the word, and ReadPicture counts on that when it steps over one
// byte before the pixels.
std::string Token(std::istream& in) {
  std::string t;
  while (in >> std::ws && in.peek() == '#') std::getline(in, t);
  in >> t;
  return t;
}

// Reads the header, checks it and then takes the pixel bytes unchanged. A number that cannot be
// read makes std::stoi throw; main catches that and ends with 1, so no error text is set for it
// here.
bool ReadPicture(const char* path, Picture& p, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open " + std::string(path), false;
  const std::string magic = Token(in);
  if (magic == "P6") {
    p.width = std::stoi(Token(in));
    p.height = std::stoi(Token(in));
    p.maxval = std::stoi(Token(in));
  } else if (magic == "P7") {
    std::string key;
    // The stream is tested as well, because a file that ends without ENDHDR would otherwise keep
    // the loop going for ever. Keys that are not needed are read with one value and dropped.
    while ((key = Token(in)) != "ENDHDR" && in) {
      const std::string v = Token(in);
      if (key == "WIDTH") p.width = std::stoi(v);
      else if (key == "HEIGHT") p.height = std::stoi(v);
      else if (key == "DEPTH") p.channels = std::stoi(v);
      else if (key == "MAXVAL") p.maxval = std::stoi(v);
    }
  } else {
    return error = "not a PPM (P6) or PAM (P7) file", false;
  }
  // Exactly one white space byte separates header and pixels. Skipping more would eat pixels whose
  // value happens to be that of a space or a line break.
  in.get();
  // The limits also keep the size below in range: 65535 * 65535 * 6 is about 25.8 thousand million
  // bytes, which a 64-bit size_t holds.
  if (p.width <= 0 || p.height <= 0 || p.width > 65535 || p.height > 65535 ||
      (p.channels != 3 && p.channels != 4) || (p.maxval != 255 && p.maxval != 65535) ||
      (p.maxval == 65535 && p.channels != 3))
    return error = "unsupported picture: sizes 1..65535, RGB or RGBA, 8 bits or 16-bit RGB", false;
  const size_t n = static_cast<size_t>(p.width) * p.height * p.channels * (p.maxval == 255 ? 1 : 2);
  // A header may claim gigabytes: reserve only what the file can hold.
  const std::streamoff at = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(at);
  // tellg gives -1 on a stream that has already failed, hence the test of the start position. The
  // sizes are compared before the buffer is made.
  if (at < 0 || end < at || static_cast<uint64_t>(end - at) < n)
    return error = "the picture data is shorter than its header says", false;
  p.bytes.resize(n);
  if (!in.read(reinterpret_cast<char*>(p.bytes.data()), static_cast<std::streamsize>(n)))
    return error = "the picture data is shorter than its header says", false;
  return true;
}

std::string Header(const char* magic, int w, int h, int maxval) {
  std::ostringstream s;
  s << magic << "\n" << w << " " << h << "\n" << maxval << "\n";
  return s.str();
}

// Writes 16-bit P6. The scaling maps 65280 to 65535, and 32640 gives 32767.5, rounded to 32768. It
// counts on samples of at most 65280, for which v fits in 16 bits.
std::string Encode(QORImagesRAW8_8& img) {
  std::string out = Header("P6", img.GetWidth(), img.GetHeight(), 65535);
  for (int y = 0; y < img.GetHeight(); ++y) {
    const uint16_t* row = img.RowPtr(y);
    for (int i = 0; i < img.GetWidth() * 3; ++i) {
      // 8.8 samples run to 65280 (255.0); the file's 65535 is the same white.
      const int v = static_cast<int>(std::lround(row[i] * 65535.0 / 65280.0));
      // The format wants the high byte first, so the two bytes are split by hand and do not depend
      // on the machine's byte order.
      out.push_back(static_cast<char>(v >> 8));
      out.push_back(static_cast<char>(v & 0xFF));
    }
  }
  return out;
}

// Each row is fetched through RowPtr and cut to width * 3 bytes, so fill bytes at the end of a
// picture row do not reach the file.
std::string Encode(QORImageInstRGB24& img) {
  std::string out = Header("P6", img.GetWidth(), img.GetHeight(), 255);
  for (int y = 0; y < img.GetHeight(); ++y)
    out.append(reinterpret_cast<const char*>(img.RowPtr(y)), static_cast<size_t>(img.GetWidth()) * 3);
  return out;
}

std::string Encode(QORImageY8& img) {
  std::string out = Header("P5", img.GetWidth(), img.GetHeight(), 255);
  for (int y = 0; y < img.GetHeight(); ++y)
    out.append(reinterpret_cast<const char*>(img.RowPtr(y)), static_cast<size_t>(img.GetWidth()));
  return out;
}

// The picture as the engine would take it: any caller format into the 16-bit image.
void Load(const Picture& p, QORImagesRAW8_8& img) {
  // The 16-bit samples are scaled by the inverse of the factor Encode uses, so white, 65535 in the
  // file, becomes 65280 in the picture. A pixel takes 6 bytes in the file, and the high byte comes
  // first.
  if (p.maxval == 65535) {
    img.Create(p.width, p.height);
    for (int y = 0; y < p.height; ++y) {
      uint16_t* row = img.RowPtr(y);
      const uint8_t* s = p.bytes.data() + static_cast<size_t>(y) * p.width * 6;
      for (int i = 0; i < p.width * 3; ++i)
        row[i] = static_cast<uint16_t>(std::lround(((s[2 * i] << 8) | s[2 * i + 1]) * 65280.0 / 65535.0));
    }
    return;
  }
  QORImageBase in;
  // The descriptor points into the picture's own bytes, whose rows have no padding: the stride is
  // width * channels. The cast is there because SetImageData takes a pointer to changeable bytes;
  // here the picture is the input of the conversion.
  in.SetImageData(p.width, p.height, p.width * p.channels, const_cast<uint8_t*>(p.bytes.data()),
                  p.channels == 4 ? QORImageBase::RGBA8_0 : QORImageBase::RAW8_0, QORImageBase::sRGB);
  TQConv_AnyToRAW8_8(&in, &img);
}

template <class L>
void GammaTable(L& lut, double gamma) {
  // Fills the table by walking its grid: clearCurrent sets the start, and the body handles the
  // current point before NextCurrentGridPos moves on, so the first point is not left out. The flag
  // is set once all points have their values.
  lut.setColorSpace(L::sRGB);
  lut.clearCurrent();
  do {
    double Y, Cb, Cr;
    lut.GetCurrentsYCC(Y, Cb, Cr);
    // The curve acts on Y alone and leaves the colour as it is. With a gamma of 2 a Y of 128
    // becomes 255 * 0.502 * 0.502 = 64.3. Negative Y is raised to 0 first, because pow of a
    // negative base and a broken exponent gives no number.
    lut.SetCurrentsYCC(255.0 * std::pow(std::max(Y, 0.0) / 255.0, gamma), Cb, Cr);
  } while (lut.NextCurrentGridPos());
  lut.SetValueSettingFlag(true);
}

constexpr char kTool[] = "phototool";
// A side the image model's whole numbers hold; whether a picture of two such sides
// fits is the model's to say (a step then fails as too large).
constexpr long long kMaxSide = INT_MAX;
const std::string kUsage =
    "usage: phototool IN OUT STEP [ARGS]\n"
    "  Runs one image-model step on the picture IN and writes the result to OUT.\n"
    "  IN: a PPM (P6, 8 or 16 bits a sample) or PAM (P7, RGB or RGB_ALPHA, 8 bits) file;\n"
    "  OUT: a PPM (P6), or a PGM (P5) for grey.\n"
    "steps: copy16 copy8 to-adobe to-srgb grey ycc nn W H | ave W H | nn-short N |\n"
    "       ave-short N | rotate DEG | lut17 GAMMA | lut33 GAMMA\n"
    "  W, H and N are whole numbers 1.." + std::to_string(kMaxSide) + ".\n";

// A step's argument that is missing or no number: the caller's mistake.
struct BadArgument : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Does the whole job and returns the exit code. A bad argument leaves as BadArgument and becomes a
// usage error in main. IN is read before the step is looked at, so an unreadable picture is
// reported ahead of an unknown step.
int Run(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return std::cout << kUsage, 0;
  if (argc < 4) return platform::cli::usageError(kTool, "IN, OUT and STEP are needed", kUsage.c_str());
  Picture pic;
  std::string error;
  if (!ReadPicture(argv[1], pic, error)) {
    std::cerr << "phototool: " << error << "\n";
    return 1;
  }
  const std::string step = argv[3];
  // A size or a short side: a whole number a picture can have.
  auto side = [&](int i, const char* name) {
    // Arguments count from 1 after STEP: number i is argv[3 + i], so W of "nn W H" is argv[4]. The
    // range ends at INT_MAX, which makes the cast below exact.
    if (argc <= 3 + i) throw BadArgument("missing argument for " + step);
    long long v = 0;
    if (auto bad = platform::cli::readNumber({name, 1, kMaxSide}, argv[3 + i], v)) throw BadArgument(*bad);
    return static_cast<int>(v);
  };
  auto arg = [&](int i) {
    if (argc <= 3 + i) throw BadArgument("missing argument for " + step);
    char* end = nullptr;
    const double v = std::strtod(argv[3 + i], &end);
    // Three ways to be no number: nothing was read, something follows the number as in 90x, or the
    // value is inf, nan or too large for a double.
    if (end == argv[3 + i] || *end || !std::isfinite(v))
      throw BadArgument(std::string(argv[3 + i]) + " is not a finite number");
    return v;
  };
  QORImagesRAW8_8 work;
  Load(pic, work);
  std::string out;
  QORImagesRAW8_0 rgb8;
  if (step == "copy16") {
    out = Encode(work);
  } else if (step == "copy8") {
    work.CopyTo(&rgb8);
    out = Encode(rgb8);
  } else if (step == "to-adobe" || step == "to-srgb") {
    work.CopyTo(&rgb8);
    QORImagesRAW8_0 converted;
    // For to-srgb the same numbers are declared to be Adobe RGB, without being changed, and the
    // copy then converts them. This has to come after the copy from work, which would otherwise
    // convert to Adobe itself.
    if (step == "to-srgb") rgb8.SetColorSpace(QORImageBase::AdobeRGB);
    else converted.SetColorSpace(QORImageBase::AdobeRGB);
    rgb8.CopyTo(&converted);
    out = Encode(converted);
  } else if (step == "grey") {
    work.CopyTo(&rgb8);
    QORImageY8 grey;
    rgb8.CopyTo(&grey);
    out = Encode(grey);
  } else if (step == "ycc") {
    // Through YCbCr and back: shows what the analysis picture keeps.
    work.CopyTo(&rgb8);
    QORImageYCC24 ycc;
    rgb8.CopyTo(&ycc);
    QORImagesRAW8_0 back;
    TQConv_YCC24TosRAW8_0(&ycc, &back);
    out = Encode(back);
  } else if (step == "nn" || step == "ave") {
    QORImagesRAW8_8 sized;
    // Both sizes are read before the resize starts, so that a missing H is reported without any
    // work being done.
    const int w = side(1, "W"), h = side(2, "H");
    try {
      if (step == "nn") work.ResizeNN(&sized, w, h);
      else work.ResizeAve(&sized, w, h);
    } catch (const QORException& e) {
      // A size the model finds too large is the caller's mistake and is reported like a bad
      // argument. Other codes go on to main, which prints the number.
      if (e.code() == QORException::QOREX_TOO_LARGE)
        throw BadArgument(std::to_string(w) + " x " + std::to_string(h) + " is too large for a picture");
      throw;
    }
    out = Encode(sized);
  } else if (step == "nn-short" || step == "ave-short") {
    if (step == "nn-short") work.ResizeNNShortFix(&rgb8, side(1, "N"));
    else work.ResizeAveShortFix(&rgb8, side(1, "N"));
    out = Encode(rgb8);
  } else if (step == "rotate") {
    QORImagesRAW8_8 turned;
    work.Rotation(&turned, arg(1));
    out = Encode(turned);
  } else if (step == "lut17" || step == "lut33") {
    QORImagesRAW8_8 mapped;
    // The target gets its size before the table is applied. Both table steps share it and differ
    // in the type of the table alone.
    mapped.Create(work.GetWidth(), work.GetHeight());
    if (step == "lut17") {
      QOR3DRGB lut;
      GammaTable(lut, arg(1));
      work.Apply3DLUT(&mapped, &lut);
    } else {
      QOR3DexsRGB lut;
      GammaTable(lut, arg(1));
      work.Apply3DLUT(&mapped, &lut);
    }
    out = Encode(mapped);
  } else {
    return platform::cli::usageError(kTool, "unknown step " + step, kUsage.c_str());
  }
  // The file is written after the step has succeeded, so a failed step leaves an existing OUT as
  // it was.
  if (!platform::fs::writeFileAtomic(argv[2], out, &error)) {
    std::cerr << "phototool: cannot write " << argv[2] << ": " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // BadArgument is itself a std::exception, so its handler has to stand before the general one;
    // otherwise a wrong argument would lose the usage text.
    return Run(argc, argv);
  } catch (const BadArgument& e) {
    return platform::cli::usageError(kTool, e.what(), kUsage.c_str());
  } catch (const QORException& e) {
    std::cerr << "phototool: the step failed with code " << e.code() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "phototool: " << e.what() << "\n";
  }
  return 1;
}
