/**
 * Packs boxes into a square, row ("shelf") by row: a box goes on the first
 * shelf tall enough and at most half again its height, else on a new shelf
 * below the others. Nothing is freed one by one; the whole square is emptied.
 */
export class ShelfPacker {
  private shelves: Array<{ y: number; height: number; x: number }> = [];
  private nextY = 0;

  constructor(readonly size: number) {}

  /** The top-left corner of a free place for the box, or null when none is left. */
  place(width: number, height: number): [number, number] | null {
    if (width > this.size || height > this.size || width <= 0 || height <= 0) return null;
    for (const shelf of this.shelves) {
      if (height <= shelf.height && height * 1.5 >= shelf.height && shelf.x + width <= this.size) {
        const at: [number, number] = [shelf.x, shelf.y];
        shelf.x += width;
        return at;
      }
    }
    if (this.nextY + height > this.size) return null;
    this.shelves.push({ y: this.nextY, height, x: width });
    this.nextY += height;
    return [0, this.nextY - height];
  }

  empty(): void {
    this.shelves = [];
    this.nextY = 0;
  }
}
