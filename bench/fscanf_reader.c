/* The C baseline: every row of a data file read with fscanf("%f %f").
 *
 *   fscanf_reader big.dat  -> "20000000 rows, checksum ..." on stdout
 *
 * The checksum keeps the compiler from dropping the conversions. */
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  FILE* file = fopen(argv[1], "r");
  if (file == NULL) {
    perror(argv[1]);
    return 1;
  }
  float a = 0.0f, b = 0.0f;
  double checksum = 0.0;
  long rows = 0;
  while (fscanf(file, "%f %f", &a, &b) == 2) {
    checksum += (double)a - (double)b;
    ++rows;
  }
  fclose(file);
  printf("%ld rows, checksum %.6e\n", rows, checksum);
  return 0;
}
