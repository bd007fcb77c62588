// Writes golden.tsv: for every case, whether plain json-c 0.16 accepts it
// (tokener depth 128, whole text) and the plain text of what it read.
// Built by hand once: cc make_golden.c -ljson-c && ./a.out . > golden.tsv
#include <json-c/json.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
static int cmp(const void*a,const void*b){return strcmp(*(char**)a,*(char**)b);}
int main(int argc,char**argv){
  DIR*d=opendir(argv[1]); struct dirent*e; char*names[1000]; int n=0;
  while((e=readdir(d))){ size_t l=strlen(e->d_name); if(l>5&&!strcmp(e->d_name+l-5,".json")) names[n++]=strdup(e->d_name);}
  qsort(names,n,sizeof(char*),cmp);
  for(int i=0;i<n;i++){ char p[4096]; snprintf(p,sizeof p,"%s/%s",argv[1],names[i]);
    FILE*f=fopen(p,"rb"); fseek(f,0,SEEK_END); long sz=ftell(f); fseek(f,0,SEEK_SET); char*b=calloc(sz+1,1); fread(b,1,sz,f); fclose(f);
    json_tokener*t=json_tokener_new_ex(128); json_object*o=json_tokener_parse_ex(t,b,-1);
    int ok=json_tokener_get_error(t)==json_tokener_success && o;
    printf("%s\t%d\t%s\n",names[i],ok, ok?json_object_to_json_string_ext(o,0):"");
    if(o) json_object_put(o); json_tokener_free(t); free(b);}
}
