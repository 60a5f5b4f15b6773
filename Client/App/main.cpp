#include "Client/App/OrvelleApplication.hpp"

int main(int argc, char **argv)
{
    return OrvelleApplication::create()->run(argc, argv);
}
