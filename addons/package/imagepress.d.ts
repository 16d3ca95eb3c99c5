/**
 * The print image writer: writes one baseline JPEG file from BGRA tiles that
 * script hands over in row-major order (every column of row 0, then row 1 ...),
 * holding only one band of rows in memory. Everything runs on the calling
 * thread; one image at a time.
 */

/** The answer of {@link imagepress}. */
export interface TileResult {
  result: boolean;
  /** "imagepress (N/M) OK" or "imagepress (N/M) ERROR": tile N of M; "imagepress ERROR" for a wrong argument count. */
  logMessage: string;
  /**
   * Present only when `result` is false: "Number of arguments does not match.\n",
   * "Invalid argument.", "Invalid file PATH.", "Error: JPEG Library (MESSAGE)",
   * "Out of memory(JSAMPARRAY).", "Out of memory(JSAMPROW).",
   * "Error: srcX or srcY is out of range." or "Error: dstX or dstY is out of range.".
   */
  errorMessage?: string;
}

/** Prepares the compressor for a new image; needed again after each image that finished or failed. */
export function imagepressInit(): void;

/** Releases the compressor, an open file and the band; harmless after an image that finished or failed. */
export function imagepressTerm(): void;

/**
 * Hands over one tile. The output image is `width` + `marginLeft` + `marginRight`
 * by `height` + `marginTop` + `marginBottom` pixels, at most 65500 each way; a
 * positive margin repeats the outermost used row or column, a negative one
 * crops. The first tile opens `path`, the last one completes the file; any
 * failure abandons the image and leaves the file incomplete.
 *
 * @param pixels `tileHeight` rows of `tileWidth` pixels, 4 bytes each in the order B, G, R, A (alpha is dropped); a Buffer will do.
 * @param overlapX columns at the right end of each row that belong to the next tile.
 * @param overlapY rows at the top that belong to the previous row of tiles.
 * @param samplingType luminance sampling: 2 is 2x1, 3 is 2x2, 4 is 4x1, any other value 1x1.
 * @param quality JPEG quality, 1 to 100.
 */
export function imagepress(
  path: string, width: number, height: number, columns: number, rows: number, column: number, row: number,
  tileX: number, tileWidth: number, tileHeight: number, overlapX: number, overlapY: number,
  pixels: Uint8Array | Uint8ClampedArray, marginTop: number, marginLeft: number, marginBottom: number, marginRight: number,
  samplingType: number, quality: number): TileResult;
