/* The C baseline: every row of a data file read with fscanf("%f %f"), or
 * with fscanf("%f ,%f") for a csv file (a comma, blanks around it or not).
 *
 *   fscanf_reader big.dat      -> "20000000 rows, checksum ..." on stdout
 *   fscanf_reader big.csv csv
 *
 * The checksum keeps the compiler from dropping the conversions. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "csv") != 0)) {
    fprintf(stderr, "usage: %s FILE [csv]\n", argv[0]);
    return 2;
  }
  const char* format = argc == 3 ? "%f ,%f" : "%f %f";
  FILE* file = fopen(argv[1], "r");
  if (file == NULL) {
    perror(argv[1]);
    return 1;
  }
  float a = 0.0f, b = 0.0f;
  double checksum = 0.0;
  long rows = 0;
  while (fscanf(file, format, &a, &b) == 2) {
    checksum += (double)a - (double)b;
    ++rows;
  }
  fclose(file);
  printf("%ld rows, checksum %.6e\n", rows, checksum);
  return 0;
}
