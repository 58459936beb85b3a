/* The floor of the import benchmark: a plain C program that opens a vector
 * data set with GDAL and reads every feature's geometry, every node of every
 * ring taken out of it, and nothing more. It loads and starts what any GDAL
 * program must, and parses the same bytes an import parses. */
#include <gdal.h>
#include <ogr_api.h>
#include <stdio.h>
#include <stdlib.h>

static double sum_nodes(OGRGeometryH g) {
    double sum = 0;
    const int parts = OGR_G_GetGeometryCount(g);
    for (int i = 0; i < parts; ++i) sum += sum_nodes(OGR_G_GetGeometryRef(g, i));
    const int count = OGR_G_GetPointCount(g);
    for (int i = 0; i < count; ++i) sum += OGR_G_GetX(g, i) + OGR_G_GetY(g, i);
    return sum;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpenEx(argv[1], GDAL_OF_VECTOR | GDAL_OF_READONLY, NULL, NULL, NULL);
    if (dataset == NULL) return 1;
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    double sum = 0;
    long features = 0;
    for (OGRFeatureH f = OGR_L_GetNextFeature(layer); f != NULL; f = OGR_L_GetNextFeature(layer)) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (g != NULL) sum += sum_nodes(g);
        ++features;
        OGR_F_Destroy(f);
    }
    GDALClose(dataset);
    /* The sum is printed so that no read can be left out. */
    printf("%ld features, %g\n", features, sum);
    return 0;
}
