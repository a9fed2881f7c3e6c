#include "core/system.h"

int main(void) {
  SystemInit();
  SystemUnInit();
  return 0;
}
